// The documents page against a documents folder of its own.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <filesystem>

#include "common/temp_folder.h"
#include "pages/product_docs.h"
#include "pages/product_page.h"
#include "res/ids.h"
#include "ui/recording_services.h"

namespace {

namespace fs = std::filesystem;
using Seq = std::vector<std::string>;

// Gives each test a program folder with a documents folder inside it, and a second folder outside
// that the page must not reach into through links.
class DocumentsPage : public testing::Test {
 protected:
  void SetUp() override {
    docs = DocumentFolder(program.Path());
    // The names cover the edges of the filter: a.doc.bak is listed although it ends in .bak,
    // note.txt is not, and a space or a leading dash must survive both listing and opening.
    for (const char* name : {"report.doc", "guide.docx", "note.txt", "a.doc.bak", "my notes.doc", "-rf.doc"})
      program.Write(std::string("产品单页/") + name, name);
    // A directory with a document's name, which must not be listed.
    fs::create_directories(docs + "/old.doc");
    outside.Write("secret.doc", "secret");
    // Of the four links, only alias.doc, whose target lies inside the folder, is listed; the ones
    // to an outside file, to an outside folder and to nothing are dropped.
    fs::create_symlink(outside.Join("secret.doc"), docs + "/escape.doc");
    fs::create_symlink(outside.Path(), docs + "/away.doc");
    fs::create_symlink(docs + "/report.doc", docs + "/alias.doc");
    fs::create_symlink(docs + "/nothing.doc", docs + "/dangling.doc");
  }
  std::unique_ptr<CProductPage> Open() {
    auto page = std::make_unique<CProductPage>(services, program.Path());
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(page->CreateWindow(nullptr, true));
    return page;
  }
  static Seq Rows(const CProductPage& page) {
    Seq rows;
    for (int r = 0; r < page.DocList()->GetItemCount(); ++r) rows.push_back(page.DocList()->GetItemText(r, 0));
    return rows;
  }

  ui::CRecordingUiServices services;
  CTempFolder program;
  CTempFolder outside;
  std::string docs;
};

TEST_F(DocumentsPage, ListsDocumentsInsideTheFolderNewestInsertOnTop) {
  // Enumerated sorted by name; each goes to the top, so the rows run the other way.
  EXPECT_EQ(ListDocuments(docs), (Seq{"-rf.doc", "a.doc.bak", "alias.doc", "guide.docx", "my notes.doc", "report.doc"}));
  auto page = Open();
  EXPECT_EQ(page->DocDir(), program.Path() + "/产品单页");
  EXPECT_EQ(Rows(*page), (Seq{"report.doc", "my notes.doc", "guide.docx", "alias.doc", "a.doc.bak", "-rf.doc"}));
  ui::CListView* list = page->DocList();
  ASSERT_EQ(list->columnCount(), 1);
  EXPECT_EQ(list->horizontalHeaderItem(0)->text().toStdString(), "产品单页名称");
  EXPECT_EQ(list->columnWidth(0), 520);
  EXPECT_EQ(list->item(0, 0)->data(Qt::CheckStateRole), QVariant());  // no check boxes
  EXPECT_EQ(page->GetItemText(res::IDC_DOC_HINT), "常见问题排查方法，双击文件名查看");
  EXPECT_FALSE(page->IsItemVisible(res::IDC_BTN_SAVE_RECORD));
  // The button is hidden, and even a click that reaches it shows no box and opens nothing.
  page->Click(res::IDC_BTN_SAVE_RECORD);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(services.openedDocuments.empty());
}

TEST_F(DocumentsPage, MissingOrEmptyFolderListsNothing) {
  fs::remove_all(docs);
  // A new page is opened for each state of the folder, first missing, then present but empty.
  EXPECT_TRUE(Rows(*Open()).empty());
  fs::create_directories(docs);
  EXPECT_TRUE(Rows(*Open()).empty());
  EXPECT_TRUE(ListDocuments("").empty());
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(DocumentsPage, DoubleClickOpensTheRowsFile) {
  auto page = Open();
  const Seq rows = Rows(*page);
  struct Case {
    std::string name;  // row text, or empty: below the last row
    std::string opened;
  };
  // A link is opened by its own path in the folder, not by that of its target.
  const Case cases[] = {
      {"my notes.doc", docs + "/my notes.doc"},
      {"-rf.doc", docs + "/-rf.doc"},
      {"alias.doc", docs + "/alias.doc"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.openedDocuments.clear();
    const auto at = std::find(rows.begin(), rows.end(), c.name);
    // An empty name gives the index rows.size(), one past the last row, where a double click must
    // open nothing.
    page->DocList()->DoubleClickItem(c.name.empty() ? static_cast<int>(rows.size()) : static_cast<int>(at - rows.begin()));
    EXPECT_EQ(services.openedDocuments, c.opened.empty() ? Seq{} : Seq{c.opened});
  }
  // A listed name that has since become a link out of the folder is not opened.
  fs::remove(docs + "/guide.docx");
  // The page still shows the row it listed earlier, so the check has to be made again at the
  // double click and cannot rely on the listing.
  fs::create_symlink(outside.Join("secret.doc"), docs + "/guide.docx");
  services.openedDocuments.clear();
  page->DocList()->DoubleClickItem(static_cast<int>(std::find(rows.begin(), rows.end(), "guide.docx") - rows.begin()));
  EXPECT_TRUE(services.openedDocuments.empty());
}

TEST_F(DocumentsPage, ADocumentNoProgramOpensIsReportedWithItsPath) {
  auto page = Open();
  const Seq rows = Rows(*page);
  services.documentOpenerInstalled = false;
  page->DocList()->DoubleClickItem(static_cast<int>(std::find(rows.begin(), rows.end(), "report.doc") - rows.begin()));
  EXPECT_EQ(services.openedDocuments, Seq{docs + "/report.doc"});
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].text.find(docs + "/report.doc"), std::string::npos) << services.messages[0].text;
  EXPECT_EQ(services.messages[0].caption, "Tessaly");
}

TEST_F(DocumentsPage, OddRowsAreDrawnBlue) {
  auto page = Open();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const auto [text, back] = page->DocList()->CellColours(row, 0);
    EXPECT_EQ(text, QColor(0, 0, 0));
    // Rows count from 0, so the blue one among these three is the second on screen.
    EXPECT_EQ(back, row == 1 ? QColor(0, 191, 255) : QColor(255, 255, 255));
  }
  // At both stages the page has to ask for drawing by cell.
  for (int stage : {ui::kPrePaint, ui::kItemPrePaint}) {
    ui::CNotify n;
    n.code = ui::Notify::CustomDraw;
    n.id = res::IDC_LIST_DOC;
    n.stage = stage;
    page->Dispatch(n);
    EXPECT_EQ(n.result, ui::kNotifySubItemDraw);
  }
}

}  // namespace
