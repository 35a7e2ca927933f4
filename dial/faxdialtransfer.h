#pragma once
// Import and export of an address book: contacts from spreadsheets, comma-separated text and
// the system address book; all contacts to a spreadsheet or comma-separated text; the whole
// book file in and out. The book logic owns one transfer per book and forwards its importFile,
// exportFile, importBook and exportBook to it. User-interface thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dial/faxdialphysics.h"

// What the transfer needs of the book it works on; implemented by the book logic.
class IFaxDialTransferBook {
public:
    // The eight exchanged texts of a contact, in the order of the exchange titles: name,
    // company, e-mail, fax, phone, address, category, notes.
    using CONTACT_TEXTS = std::array<std::string, 8>;

    virtual CFaxDialPhysics& getStore() = 0;
    // Full path of the book's own file in the person directory.
    virtual std::string getBookPath() = 0;
    // The store's last entry was just inserted by an import: make its contact item, append it
    // to the contacts and to all items, and tell the listener code 1000 with it.
    virtual void onContactImported() = 0;
    // The texts of every contact, in the order of the book's contact list.
    virtual std::vector<CONTACT_TEXTS> listContactTexts() = 0;
    // Saves the book the way save does (pending removals, backup copy, file write); FALSE with
    // the reason in the last error when the book could not be written.
    [[nodiscard]] virtual bool saveBook() = 0;
    // Tells the listener, when one is set, the code with the list of all items.
    virtual void notifyAllItems(int code) = 0;
    // Empties the pending removals, the group, contact and item lists, and the store
    // (ResetBook, then ReleaseAll).
    virtual void clearBook() = 0;
    // Opens the book file into the store and builds the items, as when the book is made.
    virtual void loadBook() = 0;
    // Applies the pending removals to the store without saving; the marks stay.
    virtual void applyPendingRemovals() = 0;

protected:
    ~IFaxDialTransferBook() = default;
};

class CFaxDialTransfer {
public:
    // Import kinds of importFile.
    static constexpr int IMPORT_SPREADSHEET = 0;
    static constexpr int IMPORT_TEXT = 1;
    static constexpr int IMPORT_WAB = 2;

    // Listener codes.
    static constexpr int CODE_ADDED = 1000;
    static constexpr int CODE_REPLACING = 1001;
    static constexpr int CODE_REBUILT = 1003;

    // The memory the contacts of one file import may take: each contact counted with its own
    // copy of every text it takes (a text that many cells share counts once per cell). Far above
    // what the sheet or text readers' limits give for distinct texts.
    static constexpr std::uint64_t MAX_IMPORT_BYTES = std::uint64_t{256} << 20;

    // A file dialog the client shows for the library (the library has no user interface).
    struct FILE_DIALOG {
        bool open = true;  // open dialog, else save dialog
        std::string defaultExtension;
        std::string initialName;
        bool fileMustExist = false;
        bool hideReadOnly = false;
        bool confirmOverwrite = false;
        std::string filter;  // "Description|pattern|...||"
    };
    // True with the chosen full path; false when the user cancels.
    using FileChooser = std::function<bool(const FILE_DIALOG& dialog, std::string& path)>;

    // Installs the process's file dialogs (user-interface thread, before any transfer). Without
    // one, every dialog counts as cancelled.
    static void setFileChooser(FileChooser chooser);

    explicit CFaxDialTransfer(IFaxDialTransferBook& book);

    // Phase one (path and columns empty): choose the file and append its column titles to
    // columns. Phase two: import with columns[j] naming the field that source column j fills.
    // Kinds IMPORT_SPREADSHEET, IMPORT_TEXT, IMPORT_WAB. Input that cannot be read gives false
    // with the reason in FaxErrorHelper and adds nothing.
    bool importFile(int kind, std::string& path, std::vector<std::string>& columns);
    // Writes every contact to a chosen spreadsheet or comma-separated file.
    [[nodiscard]] bool exportFile();
    // Replaces the book file by a chosen book file (the previous one kept as ".bak") and
    // reloads the book. False when cancelled or when the chosen file does not open as a book.
    bool importBook();
    // Copies the book file, as last saved, to a chosen path.
    [[nodiscard]] bool exportBook();

    // The exchange titles (field index order), from the resource string.
    static std::vector<std::string> exchangeTitles();

private:
    using Columns = std::array<int, 8>;
    Columns columnMap(const std::vector<std::string>& columns) const;
    void addContact(const Columns& map, const std::vector<std::string>& cells, bool nickname);
    // What the contact of the cells takes in memory.
    static std::uint64_t contactBytes(const Columns& map, const std::vector<std::string>& cells,
                                      bool nickname);
    // False (last error set) when the contacts so far took more than MAX_IMPORT_BYTES.
    static bool withinImportBound(std::uint64_t bytes, const std::string& path);
    bool readSpreadsheetTitles(const std::string& path, std::vector<std::string>& columns);
    bool importSpreadsheet(const std::string& path, const std::vector<std::string>& columns);
    bool readTextTitles(const std::string& path, std::vector<std::string>& columns);
    bool importText(const std::string& path, const std::vector<std::string>& columns);
    bool importWab();
    bool endFileImport();
    bool chooseFile(const FILE_DIALOG& dialog, std::string& path) const;

    IFaxDialTransferBook& m_book;
    std::vector<std::string> m_titles;
};
