// The job notifier's save dialog on an offscreen display, driven as the user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <memory>

#include "platform/paths.h"
#include "platform/registry.h"
#include "print/jobnotify/faxsplconvertdlg.h"

namespace {

// GoogleTest calls SetUp() once before the first test and TearDown() once after the last, so a
// single QApplication exists for all of them. Widgets need that object alive before they are
// constructed.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Must come before the QApplication constructor, which picks its platform plugin from this
        // variable; no display is then needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    // QApplication keeps references to argc and argv, so both live in members that outlast it.
    // m_app is declared last and is therefore destroyed first.
    int m_argc = 1;
    char m_name[16] = "FaxJobNotify";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// Runs during static initialisation, ahead of RUN_ALL_TESTS(). GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] const auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Gives null when no child button has that object name, hence the ASSERT before the first click.
QPushButton* button(CFaxSplConvertDlg& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(name);
}

// The three dialogs run in this order on purpose: each reads the stored PDF setting that the ones
// before it left behind.
TEST(SaveDialog, TakesAnExistingFolderAndRemembersThePdfChoice) {
    const QString documents = QString::fromStdString(fax::platform::documentsDir());
    const QString folder = documents + "/faxes";
    std::filesystem::create_directories(folder.toStdString());
    {
        CFaxSplConvertDlg dialog;
        dialog.OnInitDialog();
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "传真文件保存");
        EXPECT_EQ(dialog.folderEdit()->text(), documents);
        EXPECT_FALSE(dialog.pdfBox()->isChecked());
        EXPECT_TRUE(QDateTime::fromString(dialog.nameEdit()->text(), "yyyyMMddHHmmss").isValid())
            << dialog.nameEdit()->text().toStdString();

        // A folder picked in the tree fills the folder field.
        auto* model = qobject_cast<QFileSystemModel*>(dialog.folderTree()->model());
        ASSERT_NE(model, nullptr);
        dialog.folderTree()->setCurrentIndex(model->index(folder));
        EXPECT_EQ(dialog.folderEdit()->text(), folder);

        // OK does nothing while the folder does not exist or the name is empty.
        ASSERT_NE(button(dialog, "c1"), nullptr);
        dialog.folderEdit()->setText(documents + "/missing");
        QTest::mouseClick(button(dialog, "c1"), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        dialog.folderEdit()->setText(folder);
        dialog.nameEdit()->clear();
        QTest::mouseClick(button(dialog, "c1"), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());

        // The name field was cleared above, so the typed keys make up the whole name.
        QTest::keyClicks(dialog.nameEdit(), "report");
        dialog.pdfBox()->click();
        dialog.openBox()->click();
        QTest::mouseClick(button(dialog, "c1"), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        const SaveJobChoice choice = dialog.choice();
        EXPECT_TRUE(choice.ok);
        EXPECT_EQ(choice.folder, folder.toStdString());
        EXPECT_EQ(choice.name, "report");
        EXPECT_TRUE(choice.makePdf);
        EXPECT_TRUE(choice.openAfterSaving);
    }
    {
        // The next job starts with the box as the last save left it; cancel gives no choice.
        CFaxSplConvertDlg dialog;
        dialog.OnInitDialog();
        dialog.show();
        EXPECT_TRUE(dialog.pdfBox()->isChecked());
        // Unticks the box so that cancel has a change to discard; the third dialog must still find
        // it ticked.
        dialog.pdfBox()->click();
        QTest::mouseClick(button(dialog, "c2"), Qt::LeftButton);
        EXPECT_FALSE(dialog.choice().ok);
    }
    {
        CFaxSplConvertDlg dialog;
        dialog.OnInitDialog();
        EXPECT_TRUE(dialog.pdfBox()->isChecked());  // the cancelled dialog changed nothing
        // Ticked becomes unticked, and OnOK() is called directly on a dialog that was never shown.
        // The preset folder exists and the preset name is a timestamp, so the save goes through
        // and stores "0".
        dialog.pdfBox()->click();
        dialog.OnOK();
        EXPECT_EQ(fax::platform::registry().getString(fax::platform::RegRoot::CurrentUser,
                                                      CFaxSplConvertDlg::kProfileKey, "GenPDF"),
                  "0");
    }
}

}  // namespace
