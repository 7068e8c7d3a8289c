#pragma once
// Building the dialogs' forms in code, as a form designer would lay them out.

#include "platform/ui/form.h"
#include "platform/ui/page_control.h"

namespace qb {

// A new control owned by the form, named, with its language tag, placed on Parent.
template <typename T>
T* Place(ui::TForm* Form, ui::TWinControl* Parent, const char* Name, int Tag, int Left, int Top, int Width,
         int Height) {
  auto* control = new T(Form);
  control->Name = Name;
  control->Tag = Tag;
  control->SetParent(Parent);
  control->SetBounds(Left, Top, Width, Height);
  return control;
}

// A new page of Pages without a tab: the dialog switches its pages itself.
inline ui::TTabSheet* HiddenTabPage(ui::TForm* Form, ui::TPageControl* Pages, const char* Name, int Tag) {
  auto* page = new ui::TTabSheet(Form);
  page->Name = Name;
  page->Tag = Tag;
  page->SetPageControl(Pages);
  page->SetTabVisible(false);
  return page;
}

}  // namespace qb
