// What the Qt widgets draw against what the model laid out: row heights, choice cells over
// their grid cells, labels and their texts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest/QTest>

#include "platform/ui/combo_box.h"
#include "platform/ui/form.h"
#include "platform/ui/image_list.h"
#include "platform/ui/label.h"
#include "platform/ui/list_box.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/string_grid.h"
#include "platform/ui/virtual_tree.h"
#include "tests/ui/fitting_labels.h"
#include "tests/ui/qt_test_app.h"

namespace qb::ui {
namespace {

// The first column of a drawn row that holds a dark (text) pixel.
int TextStart(const QImage& image, const QRect& row) {
  for (int x = row.left(); x <= row.right(); ++x)
    for (int y = row.top(); y <= row.bottom(); ++y)
      if (QColor(image.pixel(x, y)).value() < 100) return x;
  return -1;
}

class QtLayout : public ::testing::Test {
 protected:
  QtLayout() {
    QtTestApp();
    form.SetClientSize(378, 329);
  }
  template <typename T>
  T* Add(int left, int top, int width, int height) {
    auto* c = new T(&form);
    c->SetParent(&form);
    c->SetBounds(left, top, width, height);
    return c;
  }
  TQtBackend backend;
  TForm form;
};

// The wizard's list of steps: rows 18 high, a small icon on the current step only, every text
// in line with the others.
TEST_F(QtLayout, ListAndTreeRowsHaveTheModelsHeight) {
  auto* steps = Add<TListBox>(8, 8, 193, 120);
  auto* icons = new TImageList(&form, 12, 12);
  icons->Add("current", PngIcon(12, Qt::yellow));
  steps->SetImages(icons);
  steps->SetItemHeight(18);
  for (const char* s : {"Server account", "Folders", "Name and interval"}) steps->Items().Add(s);
  steps->OnGetItemIcon = [](int i) { return i == 1 ? 0 : -1; };
  auto* tree = Add<TVirtualStringTree>(208, 8, 160, 120);
  tree->SetDefaultNodeHeight(18);
  TVirtualNode* general = tree->AddChild(nullptr);
  tree->AddChild(general);
  tree->OnGetText = [](TVirtualStringTree*, TVirtualNode*) { return std::string("General"); };
  tree->FullExpand();
  form.Show();

  EXPECT_EQ(steps->ItemIndex(), -1);  // the list took the focus, which chooses no step
  auto* list = WidgetOf<QListWidget>(steps);
  QApplication::processEvents();  // the list lays its rows out when the event loop gets to it
  QImage drawn = list->viewport()->grab().toImage();
  int textStart = -1;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QRect row = list->visualItemRect(list->item(i));
    EXPECT_EQ(row.height(), 18);
    int x = TextStart(drawn, row);
    if (i == 0) textStart = x;
    EXPECT_EQ(x, textStart);
  }
  EXPECT_GT(textStart, 12);  // after the room of an icon
  auto* treeWidget = WidgetOf<QTreeWidget>(tree);
  EXPECT_EQ(treeWidget->visualItemRect(treeWidget->topLevelItem(0)).height(), 18);
  EXPECT_EQ(treeWidget->visualItemRect(treeWidget->topLevelItem(0)->child(0)).height(), 18);
}

// The folders dialog's grid with fifteen collections: more than fit, so a scroll bar shows; the
// user scrolls to the end with the keyboard.
TEST_F(QtLayout, ChoiceCellsStayInsideTheViewportAndFollowTheScrolling) {
  auto* grid = Add<TStringGrid>(8, 40, 361, 249);
  grid->SetColCount(2);
  grid->SetFixedCols(0);
  grid->SetDefaultRowHeight(21);
  grid->SetColWidths(0, 178);
  grid->SetColWidths(1, 178);
  grid->SetRowCount(16);
  std::vector<TComboBox*> combos;
  for (int r = 1; r < 16; ++r) {
    grid->SetCells(0, r, "Collection " + std::to_string(r));
    combos.push_back(new TComboBox(&form));
    combos.back()->SetParent(&form);
    grid->SetCellControl(1, r, combos.back());
  }
  form.Show();
  auto* table = WidgetOf<QTableWidget>(grid);
  QWidget* window = WidgetOf<QWidget>(&form);
  ASSERT_TRUE(table->verticalScrollBar()->isVisible());
  int scrollBarLeft = table->verticalScrollBar()->mapTo(window, QPoint(0, 0)).x();

  auto expectCellsCovered = [&] {
    for (int r = 1; r < 16; ++r) {
      SCOPED_TRACE(r);
      auto* combo = WidgetOf<QComboBox>(combos[static_cast<size_t>(r - 1)]);
      EXPECT_EQ(combo->isVisible(), grid->RowVisible(r));
      if (!combo->isVisible()) continue;
      QRect cell = table->visualItemRect(table->item(r - 1, 1));
      cell = cell.intersected(table->viewport()->rect());
      EXPECT_EQ(combo->geometry(), QRect(table->viewport()->mapTo(window, cell.topLeft()), cell.size()));
      EXPECT_LE(combo->geometry().right(), scrollBarLeft - 1);
    }
  };
  expectCellsCovered();

  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    table->viewport()->mapTo(window, table->visualItemRect(table->item(0, 0)).center()));
  QTest::keyClick(window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(grid->Row(), 15);
  EXPECT_EQ(grid->TopRow(), 6);
  EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
  expectCellsCovered();
  QTest::keyClick(window->windowHandle(), Qt::Key_PageUp);
  EXPECT_LT(grid->TopRow(), 6);
  expectCellsCovered();
  grid->SetTopRow(3);  // scrolled by the program
  EXPECT_EQ(table->verticalScrollBar()->value(), 2);
  expectCellsCovered();
}

// A heading in its own font, an explanation wrapped over two lines, a text ended with "…": each
// drawn whole within its label, also where the model sized the label before it was drawn.
TEST_F(QtLayout, LabelsDrawTheirTextsWithinTheirBounds) {
  auto* heading = Add<TLabel>(16, 8, 10, 10);
  heading->SetCaption("Server account");
  heading->SetFont(TFont{"Tahoma", 11, true});
  auto* explanation = Add<TLabel>(8, 40, 361, 33);
  explanation->SetAutoSize(false);
  explanation->SetWordWrap(true);
  explanation->SetCaption("Choose the Outlook folder for each calendar, task list and address book of the server.");
  auto* status = Add<TLabel>(16, 90, 209, 13);
  status->SetAutoSize(false);
  status->SetEllipsisPosition(TEllipsisPosition::epEndEllipsis);
  status->SetCaption("Sync 6f1c2d3e-4a5b-46c7-8d9e-0f1a2b3c4d5e");
  form.Show();

  auto* drawnHeading = WidgetOf<QLabel>(heading);
  EXPECT_GE(drawnHeading->width(), QFontMetrics(drawnHeading->font()).horizontalAdvance("Server account"));
  EXPECT_EQ(WidgetOf<QLabel>(explanation)->text().count('\n'), 1);
  EXPECT_TRUE(WidgetOf<QLabel>(status)->text().endsWith(QChar(0x2026)));
  ExpectLabelsDrawnWithin(*WidgetOf<QWidget>(&form));
  ExpectLabelsFit(form);
}

}  // namespace
}  // namespace qb::ui
