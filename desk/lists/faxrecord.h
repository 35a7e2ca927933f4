#pragma once
// Rows and cells of the report lists, apart from any widget: the fax list's rows (one per
// record, owning it), the folder list's and the transfer log's rows, and the cells they hold
// (text, number, date, icon) with their captions, order and group captions.

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/faxfilehelper.h"
#include "desk/lists/reportlayout.h"

class IFaxFile;
class IFaxFolder;

// Icon indices of the 16x16 strip of image list 2010.
inline constexpr unsigned kReportImageList = 2010;
inline constexpr int ICON_HEADER_STATUS = 0;
inline constexpr int ICON_HEADER_PRIORITY = 1;
inline constexpr int ICON_OFFLINE_JOB = 3;
inline constexpr int ICON_SEND_STATE = 4;  // plus the job state 0 to 8
inline constexpr int ICON_SERVER_RECEIVING = 13;
inline constexpr int ICON_SERVER_RECEIVED = 14;
inline constexpr int ICON_LOCAL_RECEIVED = 16;  // plus 1 unread, plus 2 with a note
inline constexpr int ICON_PRIORITY = 20;        // plus the priority class 0 to 2

// A cell. Captions are what the list shows; compare orders two cells of one column.
class CFaxRecordItem {
public:
    virtual ~CFaxRecordItem() = default;
    virtual std::string getCaption() const = 0;
    // Negative, 0 or positive as this cell sorts before, with or after the other.
    virtual int compare(const CFaxRecordItem& other) const;
    // The caption of the group this cell falls in when the list is grouped by its column.
    virtual std::string getGroupCaption(std::time_t) const { return getCaption(); }
    int getIcon() const { return m_icon; }
    // The cell's kind, so that cells of one column compare without a cast.
    enum Kind { KIND_TEXT, KIND_NUMBER, KIND_ICON, KIND_DATE };
    Kind kind() const { return m_kind; }

protected:
    explicit CFaxRecordItem(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    int m_icon = -1;
};

class CFaxRecordItemText : public CFaxRecordItem {
public:
    explicit CFaxRecordItemText(std::string text)
        : CFaxRecordItem(KIND_TEXT), m_text(std::move(text)) {}
    std::string getCaption() const override { return m_text; }
    int compare(const CFaxRecordItem& other) const override;

private:
    std::string m_text;
};

// A number, shown as its value or as a ready-made text; ordered by value.
class CFaxRecordItemNumber : public CFaxRecordItem {
public:
    explicit CFaxRecordItemNumber(double value, std::optional<std::string> text = {})
        : CFaxRecordItem(KIND_NUMBER), m_value(value), m_text(std::move(text)) {}
    std::string getCaption() const override;
    int compare(const CFaxRecordItem& other) const override;
    double getValue() const { return m_value; }
    // The leading decimal digits of the text, 0 when there are none.
    static double leadingNumber(const std::string& text);

private:
    double m_value;
    std::optional<std::string> m_text;
};

class CFaxRecordItemIcon : public CFaxRecordItem {
public:
    CFaxRecordItemIcon(int icon, int sortValue, std::string groupCaption, std::string caption = {})
        : CFaxRecordItem(KIND_ICON),
          m_sortValue(sortValue),
          m_groupCaption(std::move(groupCaption)),
          m_caption(std::move(caption)) {
        m_icon = icon;
    }
    std::string getCaption() const override { return m_caption; }
    // This cell's sort value minus the other's.
    int compare(const CFaxRecordItem& other) const override;
    std::string getGroupCaption(std::time_t) const override { return m_groupCaption; }
    int compareGroupCaption(const CFaxRecordItemIcon& other) const;
    int getSortValue() const { return m_sortValue; }

private:
    int m_sortValue;
    std::string m_groupCaption;
    std::string m_caption;
};

// A local date and time shown as "%Y.%m.%d %H:%M:%S", grouped by its age.
class CFaxRecordItemDate : public CFaxRecordItem {
public:
    explicit CFaxRecordItemDate(std::time_t time) : CFaxRecordItem(KIND_DATE), m_time(time) {}
    // The local time of the fields; seconds as given.
    static CFaxRecordItemDate* fromLocal(int year, int month, int day, int hour, int minute,
                                         int second);
    std::string getCaption() const override;
    int compare(const CFaxRecordItem& other) const override;
    std::string getGroupCaption(std::time_t now) const override;
    // String id of the age group against now: earlier years, this year, this month, today;
    // -1 for a time later than now.
    int getGroupCaptionID(std::time_t now) const;
    std::time_t getTime() const { return m_time; }

private:
    std::time_t m_time;
};

// The base row: its cells, by item index.
class CFaxRecord {
public:
    virtual ~CFaxRecord();
    int itemCount() const { return static_cast<int>(m_items.size()); }
    // Null outside the row's cells.
    const CFaxRecordItem* item(int index) const {
        return index >= 0 && index < itemCount() ? m_items[static_cast<std::size_t>(index)].get()
                                                 : nullptr;
    }
    // 0 normal, 1 bold, 2 bold in blue.
    virtual int emphasis() const { return 0; }

protected:
    void addItem(CFaxRecordItem* item) { m_items.emplace_back(item); }
    void removeAllItems() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<CFaxRecordItem>> m_items;
};

// The row of one fax record; owns the record.
class CFaxFileRecord : public CFaxRecord {
public:
    ~CFaxFileRecord() override;
    // The row for the record's kind, taking the record over; null (record still the caller's)
    // for a kind without a row.
    static CFaxFileRecord* createRecord(IFaxFile* record);

    void fillRecvItems(IFaxFile* record, IFaxRecvFileData* data);
    void fillSendItems(IFaxFile* record, IFaxSendFileData* data);
    void fillFlowItems(IFaxFile* record, IFaxFlowFileData* data);
    void fillNormalItems(IFaxFile* record, IFaxNormalFileData* data);
    // Rebuilds the cells of a received fax or flow row from its record (after it was read or
    // marked unread); other rows stay as they are.
    void refill();

    IFaxFile* getFile() const { return m_file.get(); }
    // The record, kept alive by the holder after the row is gone (a modal window over it).
    std::shared_ptr<IFaxFile> shareFile() const { return m_file; }
    const CFaxRecordItemIcon* statusIcon() const { return m_statusIcon; }
    int emphasis() const override { return m_emphasis; }

    // Column builders by folder kind.
    static void addInboxColumns(ReportLayout& layout, IFaxFolder* folder);
    static void addSendColumns(ReportLayout& layout);
    static void addFlowColumns(ReportLayout& layout);
    static void addShortFileColumns(ReportLayout& layout);
    static void addFileColumns(ReportLayout& layout);
    // The builder of the folder's type; no columns for other types.
    static void addColumnsFor(ReportLayout& layout, IFaxFolder* folder);

private:
    explicit CFaxFileRecord(IFaxFile* record);
    void reset();

    std::shared_ptr<IFaxFile> m_file;
    const CFaxRecordItemIcon* m_statusIcon = nullptr;
    int m_emphasis = 0;
};

// The row of one folder of a store file: caption, unread and total counts as texts.
class CFaxFolderRecord : public CFaxRecord {
public:
    explicit CFaxFolderRecord(IFaxFolder* folder);
    IFaxFolder* getFolder() const { return m_folder; }
    static void addColumns(ReportLayout& layout);

private:
    IFaxFolder* m_folder;  // borrowed
};

// The row of one transfer-log line; rewrites the line's durations in two-digit form.
class CFaxLogRecord : public CFaxRecord {
public:
    explicit CFaxLogRecord(FaxFileHelper::LOG_DATA& line);
    static void addColumns(ReportLayout& layout);
    // "m:s" with each number in two digits at least; the text as it was when it is not "%d:%d".
    static std::string twoDigitDuration(const std::string& text);
};

// The words of a "|" list string, split once per process and kept.
const std::vector<std::string>& reportWords(unsigned stringId);
