// Peers of the controls with entries: combo boxes, list boxes, string grids and trees.

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMetaObject>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <map>

#include "platform/ui/combo_box.h"
#include "platform/ui/image_list.h"
#include "platform/ui/list_box.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/string_grid.h"
#include "platform/ui/virtual_tree.h"

namespace qb::ui {
namespace {

QSize IconSize(const TImageList* images) { return images ? QSize(images->Width(), images->Height()) : QSize(16, 16); }

QBrush GreyBrush() { return QPalette().brush(QPalette::Disabled, QPalette::Text); }

// Opening the list lets the model rebuild the entries first.
class TDropDownCombo : public QComboBox {
 public:
  explicit TDropDownCombo(TComboBox& combo) : combo_(combo) {}

  void showPopup() override {
    bool rebuilt = false;
    TQtPeer::Act([&] {
      combo_.DropDown();
      rebuilt = true;
    });
    if (rebuilt) QComboBox::showPopup();
  }

 private:
  TComboBox& combo_;
};

class TComboBoxPeer : public TQtPeer {
 public:
  explicit TComboBoxPeer(TComboBox& combo) : TQtPeer(combo, new TDropDownCombo(combo)), combo_(combo) {
    QObject::connect(Box(), &QComboBox::activated, [this](int index) { Act([&] { combo_.Select(index); }); });
  }

 protected:
  void Sync() override {
    QComboBox* box = Box();
    box->setIconSize(IconSize(combo_.Images()));
    box->clear();
    for (int i = 0; i < combo_.Items().Count(); ++i) {
      box->addItem(ImageIcon(combo_.Images(), combo_.ItemIcon(i)), DisplayText(combo_.ItemText(i)));
      if (combo_.ItemGreyed(i)) box->setItemData(i, GreyBrush(), Qt::ForegroundRole);
    }
    box->setCurrentIndex(combo_.ItemIndex());
    box->view()->setMinimumWidth(combo_.DropDownWidth());
  }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget_.data()); }
  TComboBox& combo_;
};

// Rows of the model's height (an item's own size hint would need a width too, which a list of
// rows has none of), and in a list with icons room for one in every row, so that the texts of
// rows without an icon line up with the others.
class TRowDelegate : public QStyledItemDelegate {
 public:
  explicit TRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

  int RowHeight = 16;
  QSize IconRoom;  // none when empty

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight};
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (IconRoom.isEmpty()) return;
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = IconRoom;
  }
};

class TListBoxPeer : public TQtPeer {
 public:
  explicit TListBoxPeer(TListBox& list)
      : TQtPeer(list, new QListWidget()), list_(list), rows_(new TRowDelegate(widget_.data())) {
    List()->setItemDelegate(rows_);
    // The user's choice selects a row; merely taking the focus makes the first row current
    // without choosing it.
    QObject::connect(List(), &QListWidget::itemSelectionChanged, [this] {
      int row = List()->selectedItems().isEmpty() ? -1 : List()->row(List()->selectedItems().first());
      if (row >= 0 && row != list_.ItemIndex()) Act([&] { list_.Select(row); });
    });
  }

 protected:
  void Sync() override {
    QListWidget* w = List();
    w->setIconSize(IconSize(list_.Images()));
    rows_->RowHeight = list_.ItemHeight();
    rows_->IconRoom = list_.Images() ? IconSize(list_.Images()) : QSize();
    w->clear();
    for (int i = 0; i < list_.Items().Count(); ++i) {
      auto* item = new QListWidgetItem(ImageIcon(list_.Images(), list_.ItemIcon(i)), DisplayText(list_.ItemText(i)));
      // Greyed, or in the normal text colour even while the list itself is disabled.
      item->setForeground(list_.ItemGreyed(i) ? GreyBrush() : QPalette().brush(QPalette::Active, QPalette::Text));
      w->addItem(item);
    }
    w->setCurrentRow(list_.ItemIndex());
  }

 private:
  QListWidget* List() const { return static_cast<QListWidget*>(widget_.data()); }
  TListBox& list_;
  TRowDelegate* rows_;
};

// Rows and columns where the model places the choice cells over them. Scrolled to its end, a
// table would show its last row flush with the bottom edge, a few pixels below the model's rows:
// it keeps the top row flush with the header instead, as on every other page. And it never
// scrolls sideways, not even to show the whole of a column chosen from the keyboard.
class TGridTable : public QTableWidget {
 protected:
  void scrollContentsBy(int dx, int dy) override {
    QTableWidget::scrollContentsBy(dx, dy);
    AlignTopRow();
  }
  void updateGeometries() override {
    QTableWidget::updateGeometries();
    horizontalScrollBar()->setRange(0, 0);
    AlignTopRow();
  }

 private:
  void AlignTopRow() {
    int top = verticalHeader()->sectionPosition(verticalScrollBar()->value());
    if (top < 0 || verticalHeader()->offset() == top) return;
    verticalHeader()->setOffset(top);
    viewport()->update();
  }
};

// The fixed top row shows as the header; the border, the grid lines and the scroll bar are where
// the model places the attached controls by.
class TStringGridPeer : public TQtPeer {
 public:
  explicit TStringGridPeer(TStringGrid& grid) : TQtPeer(grid, new TGridTable()), grid_(grid) {
    QTableWidget* t = Table();
    t->verticalHeader()->hide();
    t->setTabKeyNavigation(false);  // Tab leaves the grid for the next control
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    t->setLineWidth(TStringGrid::BorderWidth);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->horizontalHeader()->setHighlightSections(false);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setMinimumSectionSize(1);
    t->horizontalHeader()->setMinimumSectionSize(1);
    QObject::connect(t, &QTableWidget::currentCellChanged, [this](int row, int col, int, int) {
      if (row >= 0 && col >= 0) Act([&] { grid_.SelectCell(col, row + grid_.FixedRows()); });
    });
    QObject::connect(t->verticalScrollBar(), &QScrollBar::valueChanged, [this](int value) {
      if (!syncing_) Act([&] { grid_.SetTopRow(value + grid_.FixedRows()); });
    });
  }

 protected:
  void Sync() override {
    // What the table does to its scroll bar while it is rebuilt is not the user's scrolling; the
    // scroll bar still moves the rows to the model's top row at the end.
    QScopedValueRollback<bool> syncing(syncing_, true);
    QTableWidget* t = Table();
    t->setVerticalScrollBarPolicy(grid_.ScrollBarShown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    int fixed = grid_.FixedRows();
    int pitch = grid_.DefaultRowHeight() + TStringGrid::GridLineWidth;
    t->setColumnCount(grid_.ColCount());
    t->setRowCount(grid_.RowCount() - fixed);
    t->horizontalHeader()->setVisible(fixed > 0);
    t->horizontalHeader()->setFixedHeight(fixed * pitch);
    t->verticalHeader()->setDefaultSectionSize(pitch);
    t->setIconSize(IconSize(grid_.Images()));
    for (int c = 0; c < grid_.ColCount(); ++c) {
      t->setColumnWidth(c, grid_.ColWidths(c) + TStringGrid::GridLineWidth);
      t->setHorizontalHeaderItem(c, new QTableWidgetItem(fixed > 0 ? DisplayText(grid_.Cells(c, 0)) : QString()));
      for (int r = fixed; r < grid_.RowCount(); ++r) {
        auto* item = new QTableWidgetItem(ImageIcon(grid_.Images(), grid_.CellIcon(c, r)), DisplayText(grid_.Cells(c, r)));
        t->setItem(r - fixed, c, item);
      }
    }
    t->verticalHeader()->setDefaultSectionSize(pitch);
    if (grid_.RowCount() > fixed) t->setCurrentCell(grid_.Row() - fixed, grid_.Col());
    t->verticalScrollBar()->setValue(grid_.TopRow() - fixed);
  }

 private:
  QTableWidget* Table() const { return static_cast<QTableWidget*>(widget_.data()); }
  TStringGrid& grid_;
  bool syncing_ = false;
};

// Rebuilt from the model on every change. A change the tree refuses while Qt is still handling
// the user's action is shown once that handling is over.
class TTreePeer : public TQtPeer {
 public:
  explicit TTreePeer(TVirtualStringTree& tree)
      : TQtPeer(tree, new QTreeWidget()), tree_(tree), rows_(new TRowDelegate(widget_.data())) {
    QTreeWidget* w = Tree();
    w->setItemDelegate(rows_);
    w->setHeaderHidden(true);
    w->setColumnCount(1);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As in lists: a node the user chooses is selected, not only made current by the focus.
    QObject::connect(w, &QTreeWidget::itemSelectionChanged, [this] {
      UserAction([&] {
        TVirtualNode* node = Tree()->selectedItems().isEmpty() ? nullptr : NodeOf(Tree()->selectedItems().first());
        if (node && tree_.SetFocusedNode(node)) tree_.SetSelected(node, true);
      });
    });
    QObject::connect(w, &QTreeWidget::itemCollapsed, [this](QTreeWidgetItem* item) {
      UserAction([&] { tree_.SetExpanded(NodeOf(item), false); });
    });
    QObject::connect(w, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* item) {
      UserAction([&] { tree_.SetExpanded(NodeOf(item), true); });
    });
  }

 protected:
  void Sync() override {
    if (inAction_) {
      QMetaObject::invokeMethod(widget_.data(), [this] { Changed(); }, Qt::QueuedConnection);
      return;
    }
    QTreeWidget* w = Tree();
    w->setIndentation(tree_.Indent());
    rows_->RowHeight = tree_.DefaultNodeHeight();
    w->clear();
    items_.clear();
    for (TVirtualNode* node = tree_.GetFirst(); node; node = tree_.GetNext(node)) {
      TVirtualNode* parent = tree_.NodeParent(node);
      QTreeWidgetItem* item = parent ? new QTreeWidgetItem(Find(parent)) : new QTreeWidgetItem(w);
      item->setText(0, DisplayText(tree_.Text(node)));
      items_[item] = node;
    }
    for (auto& [item, node] : items_) {
      item->setExpanded(node->Expanded());
      item->setSelected(tree_.Selected(node));
    }
    if (QTreeWidgetItem* focused = Find(tree_.FocusedNode())) w->setCurrentItem(focused);
  }

 private:
  void UserAction(const std::function<void()>& action) {
    inAction_ = true;
    Act(action);
    inAction_ = false;
  }
  TVirtualNode* NodeOf(QTreeWidgetItem* item) const {
    auto it = items_.find(item);
    return it == items_.end() ? nullptr : it->second;
  }
  QTreeWidgetItem* Find(const TVirtualNode* node) const {
    for (auto& [item, n] : items_)
      if (n == node) return item;
    return nullptr;
  }
  QTreeWidget* Tree() const { return static_cast<QTreeWidget*>(widget_.data()); }

  TVirtualStringTree& tree_;
  TRowDelegate* rows_;
  std::map<QTreeWidgetItem*, TVirtualNode*> items_;
  bool inAction_ = false;
};

}  // namespace

std::unique_ptr<TQtPeer> MakeComboBoxPeer(TComboBox& combo) { return std::make_unique<TComboBoxPeer>(combo); }
std::unique_ptr<TQtPeer> MakeListBoxPeer(TListBox& list) { return std::make_unique<TListBoxPeer>(list); }
std::unique_ptr<TQtPeer> MakeStringGridPeer(TStringGrid& grid) { return std::make_unique<TStringGridPeer>(grid); }
std::unique_ptr<TQtPeer> MakeTreePeer(TVirtualStringTree& tree) { return std::make_unique<TTreePeer>(tree); }

}  // namespace qb::ui
