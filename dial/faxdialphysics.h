#pragma once
// One address book in memory: the group and entry tables, the book keys and meta data, and the
// reading and writing of the encrypted book file. A store belongs to one thread at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFaxDialPhysics {
public:
    struct TIME_DATA {
        std::uint16_t year = 0;
        std::uint8_t month = 0;
        std::uint8_t day = 0;
        std::uint8_t hour = 0;
        std::uint8_t minute = 0;
        std::uint8_t second = 0;
        bool operator==(const TIME_DATA&) const = default;
    };

    struct GROUP_DATA {
        std::uint32_t id = 0;  // 0 and 0xFFFFFFFF are not valid ids
        std::uint32_t image = 0;
        std::string name;
        std::string text;  // the group's category in the book logic
        TIME_DATA created;
        TIME_DATA modified;
        TIME_DATA accessed;
        TIME_DATA expires;
        std::uint16_t level = 0;  // depth in the group tree
        std::uint32_t flags = 0;
    };

    static constexpr std::size_t MAX_MEMBER_GROUPS = 50;

    struct ENTRY_DATA {
        std::array<unsigned char, 16> id{};  // all zero: none yet
        std::uint32_t groupId = 0;           // 0 and 0xFFFFFFFF are not valid
        std::uint32_t image = 0;
        std::string title;
        std::string url;
        std::array<std::uint32_t, MAX_MEMBER_GROUPS> memberGroups{};  // zero for unused places
        // Length of the readable protectedText. Inside the store, protectedText holds the
        // protected (encrypted) form; a record handed in carries the readable text.
        std::uint32_t protectedLength = 0;
        std::string protectedText;
        std::string nickname;
        std::string name;
        std::string fax;
        std::string phone;
        std::string homePhone;
        std::string homeFax;
        std::string mobile;
        std::string spareText12;
        std::string spareText11;
        std::string spareText10;
        std::string spareText9;
        std::string spareText8;
        std::string spareText7;
        std::string extraText1;
        std::string spareText5;
        std::string spareText4;
        std::string spareText3;
        std::string spareText2;
        std::string spareText1;
        std::string spareText6;
        std::string company;
        std::string spareText14;
        std::string extraText2;
        std::string extraText3;
        std::string spareText13;
        std::string address;
        std::string extraText4;
        std::string email;
        std::string category;
        std::string notes;
        TIME_DATA created;
        TIME_DATA modified;
        TIME_DATA accessed;  // not stored in the file
        TIME_DATA expires;
        std::string binaryName;
        std::vector<unsigned char> binaryData;  // its size is the stream's length
    };

    // Results of the file operations and of SetBookPassword.
    static constexpr std::uint32_t BOOK_SUCCESS = 1;
    static constexpr std::uint32_t BOOK_INVALID_ARGUMENT = 2;
    static constexpr std::uint32_t BOOK_NO_MEMORY = 3;
    static constexpr std::uint32_t BOOK_WRONG_KEY = 4;
    static constexpr std::uint32_t BOOK_CANNOT_READ = 5;
    static constexpr std::uint32_t BOOK_CANNOT_CREATE = 6;
    static constexpr std::uint32_t BOOK_WRITE_FAILED = 8;
    static constexpr std::uint32_t BOOK_INVALID_STRUCTURE = 10;
    static constexpr std::uint32_t BOOK_ENCRYPT_FAILED = 11;
    static constexpr std::uint32_t BOOK_INVALID_FILE_SIZE = 12;
    static constexpr std::uint32_t BOOK_UNKNOWN_SIGNATURE = 13;
    static constexpr std::uint32_t BOOK_FILE_TOO_SHORT = 14;
    static constexpr std::uint32_t BOOK_UNSUPPORTED_FORMAT = 18;
    static constexpr std::uint32_t BOOK_CANNOT_REPLACE = 19;
    // The header asks for more key rounds than MAX_ROUNDS.
    static constexpr std::uint32_t BOOK_TOO_MANY_ROUNDS = 20;

    static constexpr std::uint32_t CIPHER_AES = 0;
    static constexpr std::uint32_t CIPHER_TWOFISH = 1;
    static constexpr std::uint32_t DEFAULT_ROUNDS = 6000;
    // A book asking for more key rounds is refused (BOOK_TOO_MANY_ROUNDS) before any round runs.
    static constexpr std::uint32_t MAX_ROUNDS = 10000000;
    static constexpr std::size_t HEADER_SIZE = 124;
    static constexpr std::uint32_t NOT_FOUND = 0xFFFFFFFF;
    // Group id given to an entry read with a member list but without a group of its own.
    static constexpr std::uint32_t MEMBER_LIST_GROUP_ID = 2077463160;

    CFaxDialPhysics();
    virtual ~CFaxDialPhysics();
    CFaxDialPhysics(const CFaxDialPhysics&) = delete;
    CFaxDialPhysics& operator=(const CFaxDialPhysics&) = delete;

    // Frees every record, wipes both keys, clears the meta data; the tables keep no array.
    void ReleaseAll();
    // Frees every record and the meta data; the tables keep at least their start capacities.
    void ResetBook();

    // Master key from the book password setting: 1, 3 out of memory, 4 empty password (the
    // master key then stays as it was).
    std::uint32_t SetBookPassword();
    // Transformed key from the master key, the 32-byte seed and the rounds value; false when
    // the rounds value is above MAX_ROUNDS.
    bool TransformBookKey(const unsigned char* seed);

    // Replaces the contents with the book in the file (master key set before). Result 1 or the
    // reason; never sets the process-wide last error.
    std::uint32_t OpenBook(const char* fileName);
    // Writes the contents to the file, replacing it only after a complete write. `hash`, when
    // not null, receives the SHA-256 of the file image (32 bytes).
    std::uint32_t SaveBook(const char* fileName, unsigned char* hash);

    // Copies the group to the end of the table; an invalid id is replaced by a fresh one.
    bool InsertGroup(const GROUP_DATA* group);
    bool UpdateGroup(std::uint32_t index, const GROUP_DATA* group);
    // Removes the group's entries, then the group. False (nothing changed) when no group has it.
    bool RemoveGroup(std::uint32_t groupId);
    // Id of the first group of that name, compared without regard to case; NOT_FOUND otherwise.
    std::uint32_t GroupIdByName(const char* name) const;
    // Index of the group with that id; NOT_FOUND otherwise.
    std::uint32_t FindGroup(std::uint32_t groupId) const;
    void NormaliseGroupLevels();

    // Copies the entry to the end of the table, giving it an id when it has none; false for a
    // missing record or an invalid groupId.
    bool InsertEntry(const ENTRY_DATA* entry);
    bool UpdateEntry(std::uint32_t index, const ENTRY_DATA* entry);
    bool RemoveEntry(std::uint32_t index);
    // Index of the entry with that 16-byte id; NOT_FOUND otherwise.
    std::uint32_t FindEntry(const unsigned char* id) const;
    // Removes, for each id listed, the first entry not yet removed that carries it; ids without
    // an entry are skipped. One pass over the table. The count removed.
    std::uint32_t RemoveEntries(const std::vector<std::array<unsigned char, 16>>& ids);

    void WriteMetaEntries();
    // Reads and removes every meta entry; returns how many.
    std::uint32_t TakeMetaEntries(bool keepUnknownStreams);
    // Removes the entries that still carry the meta markers; returns how many.
    std::uint32_t DropMetaLeftovers();

    std::uint32_t GetGroupCount() const { return static_cast<std::uint32_t>(m_groups.size()); }
    std::uint32_t GetEntryCount() const { return static_cast<std::uint32_t>(m_entries.size()); }
    std::size_t GetGroupCapacity() const { return m_groups.capacity(); }
    std::size_t GetEntryCapacity() const { return m_entries.capacity(); }
    // The record at the index, null when out of range; valid until the table changes. Its
    // protectedText is the protected form: a copy handed back to UpdateEntry must carry the
    // readable text (or none) in that field.
    const GROUP_DATA* GetGroup(std::uint32_t index) const;
    const ENTRY_DATA* GetEntry(std::uint32_t index) const;
    // A copy of the entry at the index ready for UpdateEntry (its protectedText readable);
    // false when out of range or out of memory.
    bool CopyEntry(std::uint32_t index, ENTRY_DATA* out);

    std::uint32_t GetRounds() const { return m_rounds; }
    std::uint32_t GetCipher() const { return m_cipher; }
    // Copy of the header of the last file opened or saved.
    const std::array<unsigned char, HEADER_SIZE>& GetHeader() const { return m_header; }

    // The store's random source.
    void GetRandomBytes(unsigned char* out, std::size_t count);

    // Seeds the process-wide generator of group and entry ids; taken only while it has no seed.
    static void SeedIdGenerator(const unsigned char* seed16);

private:
    friend class CFaxDialRecords;

    void ProtectBytes(unsigned char* data, std::size_t size);
    std::string ProtectText(const std::string& text);
    std::string ReadableText(const ENTRY_DATA& entry);
    ENTRY_DATA ProtectedCopy(const ENTRY_DATA& entry);
    // InsertEntry for a record read from the file: its texts are moved in, not copied.
    bool AdoptEntry(ENTRY_DATA& entry);
    bool PlaceEntry(std::unique_ptr<ENTRY_DATA> slot);
    void FreeEntry(ENTRY_DATA& entry);
    void MakeEntryId(unsigned char* id);
    void FinalKey(const unsigned char* masterSeed, unsigned char* out);
    bool AddMetaEntry(const std::string& streamName, std::vector<unsigned char> stream);
    std::uint32_t FailOpen(std::uint32_t result);

    std::array<std::uint32_t, 10> m_uiState{};
    std::vector<std::unique_ptr<ENTRY_DATA>> m_entries;  // records stay in place as it grows
    std::vector<GROUP_DATA> m_groups;
    std::array<unsigned char, 12> m_sessionKey{};
    std::vector<unsigned char> m_keyStream;  // RC4 stream of the session key, grown on demand
    std::string m_defaultUserName;
    std::vector<std::string> m_searchHistory;
    std::vector<std::pair<std::string, std::string>> m_customValues;
    std::vector<std::pair<std::string, std::vector<unsigned char>>> m_unknownStreams;
    std::uint32_t m_rounds = DEFAULT_ROUNDS;
    std::array<unsigned char, HEADER_SIZE> m_header{};
    std::array<unsigned char, 32> m_transformedKey{};
    std::uint32_t m_cipher = CIPHER_AES;
    std::array<unsigned char, 32> m_masterKey{};
};
