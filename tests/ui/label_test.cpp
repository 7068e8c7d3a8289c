#include "platform/ui/label.h"

#include <gtest/gtest.h>

#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/text_metrics.h"

namespace qb::ui {
namespace {

const char kExplanation[] = "Choose the Outlook folder for each calendar, task list and address book of the server.";
const char kExplanationDe[] =
    "W\xC3\xA4hlen Sie f\xC3\xBCr jeden Kalender, jede Aufgabenliste und jedes Adressbuch des Servers den "
    "Outlook-Ordner.";

class Label : public ::testing::Test {
 protected:
  Label() {
    form.SetClientSize(378, 329);
    label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(8, 8, 10, 10);
  }
  THeadlessBackend backend;
  TForm form;
  TLabel* label;
};

// A heading in a font of its own is sized in that font, not in the form's.
TEST_F(Label, AutoSizedToItsCaptionInItsOwnFont) {
  label->SetCaption("Server account");
  TFont form8 = form.Font();
  EXPECT_EQ(label->BoundsRect(), (TRect{8, 8, 8 + TextWidth(form8, "Server account"), 8 + TextHeight(form8)}));
  TFont heading{"Tahoma", 11, true};
  label->SetFont(heading);
  EXPECT_EQ(label->Width(), TextWidth(heading, "Server account"));
  EXPECT_EQ(label->Height(), TextHeight(heading));
  EXPECT_GT(label->Width(), TextWidth(form8, "Server account"));

  auto* inherits = new TLabel(&form);
  inherits->SetCaption("Login:");
  inherits->SetParent(&form);  // placed after its caption was set: measured in the form's font
  EXPECT_EQ(inherits->Width(), TextWidth(form8, "Login:"));
  TFont larger = form8;
  larger.Size = 10;
  form.SetFont(larger);  // the form's font reaches the labels that take it
  EXPECT_EQ(inherits->Width(), TextWidth(larger, "Login:"));
  EXPECT_EQ(label->Width(), TextWidth(heading, "Server account"));

  inherits->SetCaption("Two\rlines, the second longer");
  EXPECT_EQ(inherits->Width(), TextWidth(larger, "lines, the second longer"));
  EXPECT_EQ(inherits->Height(), 2 * TextHeight(larger));
  inherits->SetAutoSize(false);
  inherits->SetCaption("x");  // fixed: the bounds stay
  EXPECT_EQ(inherits->Height(), 2 * TextHeight(larger));
}

TEST_F(Label, WrappedLabelsShowEveryLineWithinTheirWidth) {
  for (const char* text : {kExplanation, kExplanationDe}) {
    SCOPED_TRACE(text);
    label->SetWordWrap(true);
    label->SetBounds(8, 8, 361, 13);
    label->SetCaption(text);
    ASSERT_GT(TextWidth(form.Font(), text), 361);
    std::vector<std::string> lines = label->Lines();
    EXPECT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_LE(TextWidth(form.Font(), line), 361) << line;
    EXPECT_EQ(label->Width(), 361);  // auto-sized: the width stays, the height follows the lines
    EXPECT_EQ(label->Height(), 2 * TextHeight(form.Font()));
    label->SetWidth(200);
    EXPECT_GT(label->Lines().size(), 2u);
    EXPECT_EQ(label->Height(), static_cast<int>(label->Lines().size()) * TextHeight(form.Font()));

    label->SetAutoSize(false);  // fixed, as the explanation over a grid: 361 x 33
    label->SetBounds(8, 8, 361, 33);
    EXPECT_EQ(label->Lines(), lines);
    EXPECT_LE(static_cast<int>(lines.size()) * TextHeight(form.Font()), label->Height());
    label->SetAutoSize(true);
    label->SetWordWrap(false);
  }
}

TEST_F(Label, AFixedLabelEndsWhatDoesNotFitWithAnEllipsis) {
  label->SetAutoSize(false);
  label->SetBounds(16, 16, 100, 13);
  label->SetEllipsisPosition(TEllipsisPosition::epEndEllipsis);
  label->SetCaption("Sync 6f1c2d3e-4a5b-46c7-8d9e-0f1a2b3c4d5e");
  ASSERT_EQ(label->Lines().size(), 1u);
  std::string shown = label->Lines()[0];
  EXPECT_EQ(shown, "Sync 6f1c2d3e-\xE2\x80\xA6");
  EXPECT_LE(TextWidth(label->Font(), shown), 100);
  EXPECT_EQ(label->Caption(), "Sync 6f1c2d3e-4a5b-46c7-8d9e-0f1a2b3c4d5e");  // the text itself stays
  form.Show();
  EXPECT_NE(DescribeForm(form).find("label \"Sync 6f1c2d3e-\xE2\x80\xA6\""), std::string::npos);
  label->SetCaption("Sync Calendar");
  EXPECT_EQ(label->Lines(), std::vector<std::string>{"Sync Calendar"});
}

}  // namespace
}  // namespace qb::ui
