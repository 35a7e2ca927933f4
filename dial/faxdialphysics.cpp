/*
 * Keeps the groups and entries of one address book in memory and reads and writes them as an
 * encrypted, hashed file. The master key must be set before OpenBook or SaveBook, which mix it
 * with the file's seeds, first in TransformBookKey and then in FinalKey. Entries come in through
 * InsertEntry or AdoptEntry, which mask protectedText with a key stream of this object; CopyEntry
 * gives it back readable. Settings that are not records travel as meta entries, added to the table
 * just before a write and taken out after a write or a read. The id generator is shared by the
 * process under a lock; the tables and keys have none.
 */
#include "dial/faxdialphysics.h"

#include "dial/bookfilewrite.h"
#include "dial/dialcrypto.h"
#include "dial/dialfields.h"
#include "dial/faxdialconfig.h"
#include "dial/keytransform.h"
#include "platform/littleendian.h"
#include "platform/text.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fax::dial;
using Group = CFaxDialPhysics::GROUP_DATA;
using Entry = CFaxDialPhysics::ENTRY_DATA;

namespace {

constexpr std::uint32_t kSignature1 = 0x9AA2D903;
constexpr std::uint32_t kSignature2 = 0xB54BFB65;
// Books with either of these second words are reported as BOOK_UNSUPPORTED_FORMAT, not as an
// unknown signature.
constexpr std::uint32_t kForeignSignatureA = 0xB54BFB66;
constexpr std::uint32_t kForeignSignatureB = 0xB54BFB67;
constexpr std::uint32_t kFlagSha256 = 1;
constexpr std::uint32_t kFlagAes = 2;
constexpr std::uint32_t kFlagTwofish = 8;
constexpr std::uint32_t kVersion = 0x00030003;
constexpr std::uint32_t kOlderVersion = 0x00030002;
constexpr std::size_t kMaxBodyLength = 0x7FFFFF36;

// Header layout.
constexpr std::size_t kOffFlags = 8, kOffVersion = 12, kOffMasterSeed = 16, kOffIv = 32;
// Each field starts where the one before it ends: the IV at 32 takes 16 bytes, the two counts 4
// each, the hash 56 + 32 = 88, the transform seed 88 + 32 = 120. The round count ends at 124,
// which HEADER_SIZE must cover.
constexpr std::size_t kOffGroups = 48, kOffEntries = 52, kOffHash = 56, kOffTransformSeed = 88;
constexpr std::size_t kOffRounds = 120;

constexpr std::size_t kGroupStart = 32, kGroupStep = 8;
constexpr std::size_t kEntryStart = 256, kEntryStep = 32;
constexpr std::uint32_t kMaxIdTries = 1u << 20;

// IsMetaEntry compares these texts exactly. Changing one would leave the meta entries of existing
// books in the table as ordinary entries.
const char kMetaTitle[] = "Meta-Info";
const char kMetaUrl[] = "$";
const char kMetaName[] = "SYSTEM";
const char kMetaBinaryName[] = "bin-stream";
// A stream's name is stored in the notes of its meta entry and decides how TakeMetaEntries reads
// it.
const char kStreamUiState[] = "Simple UI State";
const char kStreamUserName[] = "Default User Name";
const char kStreamHistory[] = "Search History Item";
const char kStreamCustom[] = "Custom KVP";
const char kStreamIcons[] = "KPX_CUSTOM_ICONS_2";
constexpr std::size_t kUiStateSize = 104;

// InsertGroup replaces either of these two values with a drawn id; InsertEntry and UpdateGroup
// refuse them.
bool ValidGroupId(std::uint32_t id) {
    return id != 0 && id != 0xFFFFFFFF;
}

// Process-wide generator of group ids and of part of every entry id.
std::mutex g_idLock;
// Read and changed only with g_idLock held; the two helpers below leave the locking to their
// callers.
std::uint32_t g_idState[4];

bool IdStateEmpty() {
    return !(g_idState[0] | g_idState[1] | g_idState[2] | g_idState[3]);
}

// The first seed wins, so opening a second book does not restart the sequence.
void SeedIdState(const unsigned char* seed) {
    if (!IdStateEmpty())
        return;
    for (int i = 0; i < 4; ++i)
        g_idState[i] = fax::le::get32(seed + 4 * i);
    // The sum wraps, so it is zero for the all-zero state and for some others, such as 1,
    // 0xFFFFFFFF, 0, 0. After the change the sum is no longer zero, so at least one word is set.
    if (g_idState[0] + g_idState[1] + g_idState[2] + g_idState[3] == 0)
        g_idState[1] -= 0x481EAE9D;
}

std::uint32_t NextIdValue() {
    std::lock_guard<std::mutex> guard(g_idLock);
    if (IdStateEmpty()) {
        // Never seeded: an all-zero state would only ever give 0.
        unsigned char seed[16];
        RandomBytes(seed, sizeof seed);
        SeedIdState(seed);
    }
    std::uint32_t& a = g_idState[0];
    std::uint32_t& b = g_idState[1];
    std::uint32_t& c = g_idState[2];
    std::uint32_t& d = g_idState[3];
    // From 1, 1, 0, 0: t is 0x8001, n is 0x800 ^ 1 ^ 0x8001 = 0x8800, and the state becomes
    // 0x8800, 0, 0, 1. The old b can be worked back from n and the old a, so a state that is not
    // zero never turns into zero.
    const std::uint32_t t = b ^ (b << 15);
    const std::uint32_t n = (((a >> 17) ^ t) >> 4) ^ a ^ t;
    const std::uint32_t oldA = a;
    a = n;
    b = c;
    c = d;
    d = oldA;
    return n;
}

bool IsMetaEntry(const Entry& e) {
    return !e.binaryData.empty() && e.binaryName == kMetaBinaryName && e.title == kMetaTitle &&
           e.name == kMetaName && e.url == kMetaUrl && e.image == 0;
}

// Ends at the first zero byte, or at the end of the stream when there is none, so a missing
// terminator does not lead past the buffer.
std::string StreamText(const std::vector<unsigned char>& stream) {
    const auto* p = reinterpret_cast<const char*>(stream.data());
    return std::string(p, strnlen(p, stream.size()));
}

// The closing zero makes even an empty text a stream of one byte; AddMetaEntry refuses a stream of
// none.
std::vector<unsigned char> TextStream(const std::string& text) {
    std::vector<unsigned char> stream(text.begin(), text.end());
    stream.push_back(0);
    return stream;
}

// "<key bytes> <value bytes> 0 0 @<key><value>"
bool ParseCustomValue(const std::string& text, std::string* key, std::string* value) {
    unsigned long keyLen = 0, valueLen = 0, x = 0, y = 0;
    int used = 0;
    // %n is not counted in the result, so 4 alone does not show that the '@' was there; a position
    // above 0 does.
    if (std::sscanf(text.c_str(), "%lu %lu %lu %lu @%n", &keyLen, &valueLen, &x, &y, &used) != 4 ||
        used <= 0)
        return false;
    const std::size_t start = static_cast<std::size_t>(used);
    // The key length is checked first, so that the second subtraction cannot wrap. For "3 2 0 0
    // @abcde" the data starts at 9 of 14 bytes: 3 fits in 5, 2 fits in the remaining 2, giving
    // "abc" and "de".
    if (keyLen > text.size() - start || valueLen > text.size() - start - keyLen)
        return false;
    *key = text.substr(start, keyLen);
    *value = text.substr(start + keyLen, valueLen);
    return true;
}

// An existing key keeps its place and takes the new value, so keys stay unique.
void SetCustomValue(std::vector<std::pair<std::string, std::string>>& values,
                    const std::string& key, const std::string& value) {
    for (auto& kv : values) {
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    }
    values.emplace_back(key, value);
}

// A growable buffer for the pieces of an open or a save, overwritten with zeros before it is freed.
class CWipedPiece {
public:
    // Empty when the memory cannot be had.
    explicit CWipedPiece(std::size_t size) { static_cast<void>(Grow(size)); }
    ~CWipedPiece() { WipeBytes(m_bytes.data(), m_bytes.size()); }
    CWipedPiece(const CWipedPiece&) = delete;
    CWipedPiece& operator=(const CWipedPiece&) = delete;

    unsigned char* data() { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    // Keeps the bytes; false, and the buffer as it was, when the memory cannot be had.
    [[nodiscard]] bool Grow(std::size_t size) {
        // A plain resize could move the bytes and free the old block unwiped, so the move is done
        // by hand. The size must not be below the present one, since all old bytes are copied.
        std::vector<unsigned char> larger;
        try {
            larger.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!m_bytes.empty())
            std::memcpy(larger.data(), m_bytes.data(), m_bytes.size());
        WipeBytes(m_bytes.data(), m_bytes.size());
        m_bytes.swap(larger);
        return true;
    }

private:
    std::vector<unsigned char> m_bytes;
};

// An open and a save handle the body in pieces of about this size.
constexpr std::size_t kBookPiece = 1 << 20;

// The record templates of an open; their texts are wiped however the open ends.
struct CTemplates {
    Group group;
    Entry entry;
    CTemplates() {
        CFaxDialRecords::ResetGroup(group);
        CFaxDialRecords::ResetEntry(entry);
    }
    ~CTemplates() { CFaxDialRecords::ClearEntry(entry); }
};

// After true, one push_back cannot reallocate and so cannot fail for want of table memory. An
// entry table grows from 0 to 256, then to 256 + 128 = 384, then to 576; the step matters only
// while half the capacity is smaller.
template <class T>
bool MakeRoom(std::vector<T>& table, std::size_t start, std::size_t step) {
    if (table.size() < table.capacity())
        return true;
    try {
        // Geometric growth keeps filling a large book linear.
        const std::size_t now = table.capacity();
        table.reserve(now == 0 ? start : now + std::max(step, now / 2));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

CFaxDialPhysics::CFaxDialPhysics() {
    m_groups.reserve(kGroupStart);
    m_entries.reserve(kEntryStart);
    // The key is new for each object, so masked text of one store means nothing in another.
    RandomBytes(m_sessionKey.data(), m_sessionKey.size());
}

CFaxDialPhysics::~CFaxDialPhysics() {
    ReleaseAll();
    m_unknownStreams.clear();
    // The key stream is as sensitive as the session key: XOR with it makes the masked texts and
    // keys readable.
    WipeBytes(m_keyStream.data(), m_keyStream.size());
    WipeBytes(m_sessionKey.data(), m_sessionKey.size());
}

void CFaxDialPhysics::ReleaseAll() {
    for (auto& e : m_entries)
        CFaxDialRecords::ClearEntry(*e);
    // Swapping with an empty vector gives the table's memory back, which clear() would not. The
    // master key goes too, so SetBookPassword has to run again before the next open or save.
    std::vector<std::unique_ptr<Entry>>().swap(m_entries);
    std::vector<Group>().swap(m_groups);
    WipeBytes(m_masterKey.data(), m_masterKey.size());
    WipeBytes(m_transformedKey.data(), m_transformedKey.size());
    m_defaultUserName.clear();
    m_searchHistory.clear();
    m_customValues.clear();
}

// Unlike ReleaseAll this keeps the keys, the cipher and the round count, so the emptied book can
// be filled and saved at once.
void CFaxDialPhysics::ResetBook() {
    for (auto& e : m_entries)
        CFaxDialRecords::ClearEntry(*e);
    m_entries.clear();
    m_groups.clear();
    try {
        m_groups.reserve(kGroupStart);
        m_entries.reserve(kEntryStart);
    } catch (const std::bad_alloc&) {
        // The tables grow again on the next insert.
    }
    m_unknownStreams.clear();
    m_defaultUserName.clear();
    m_searchHistory.clear();
    m_customValues.clear();
}

// Groups lie in the vector itself, so the pointer may dangle after an insert or a removal.
const Group* CFaxDialPhysics::GetGroup(std::uint32_t index) const {
    return index < m_groups.size() ? &m_groups[index] : nullptr;
}

// Entries are held by pointer, so this one survives growth of the table and ends with the entry.
// Its protectedText is masked; CopyEntry gives the readable form.
const Entry* CFaxDialPhysics::GetEntry(std::uint32_t index) const {
    return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

bool CFaxDialPhysics::CopyEntry(std::uint32_t index, Entry* out) {
    if (!out || index >= m_entries.size())
        return false;
    try {
        // The copy is finished before `out` is touched, so a failed allocation leaves the caller's
        // record as it was.
        Entry copy = *m_entries[index];
        copy.protectedText = ReadableText(copy);
        copy.protectedLength = static_cast<std::uint32_t>(copy.protectedText.size());
        CFaxDialRecords::ClearEntry(*out);
        *out = std::move(copy);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CFaxDialPhysics::GetRandomBytes(unsigned char* out, std::size_t count) {
    RandomBytes(out, count);
}

void CFaxDialPhysics::SeedIdGenerator(const unsigned char* seed16) {
    if (!seed16)
        return;
    std::lock_guard<std::mutex> guard(g_idLock);
    SeedIdState(seed16);
}

// --- protection in memory ---------------------------------------------------------------

void CFaxDialPhysics::ProtectBytes(unsigned char* data, std::size_t size) {
    // XOR with the same bytes undoes itself, so this one call both masks and unmasks, provided the
    // data starts at the same byte both times: each call begins at stream byte 0. The stream at
    // least doubles when it grows: with 48 bytes present, a need of 64 makes 96.
    if (m_keyStream.size() < size) {
        // The RC4 stream of the session key always starts alike, so a longer one extends it.
        std::vector<unsigned char> stream(std::max<std::size_t>(size, 2 * m_keyStream.size()));
        CRc4Stream rc4(m_sessionKey.data(), m_sessionKey.size());
        rc4.Apply(stream.data(), stream.size());
        WipeBytes(m_keyStream.data(), m_keyStream.size());
        m_keyStream.swap(stream);
    }
    for (std::size_t i = 0; i < size; ++i)
        data[i] ^= m_keyStream[i];
}

std::string CFaxDialPhysics::ProtectText(const std::string& text) {
    // Rounds the length plus one up to 16: 0 and 15 bytes take 16, 16 bytes take 32. The buffer
    // shows the length only roughly; the exact one is kept in protectedLength.
    std::string protectedForm(((text.size() + 1 + 15) / 16) * 16, '\0');
    std::memcpy(protectedForm.data(), text.data(), text.size());
    ProtectBytes(reinterpret_cast<unsigned char*>(protectedForm.data()), protectedForm.size());
    return protectedForm;
}

// A copy of a record handed in, its readable protectedText replaced by the protected form. The
// readable copy is wiped before anything can fail.
Entry CFaxDialPhysics::ProtectedCopy(const Entry& entry) {
    Entry copy = entry;
    WipeBytes(copy.protectedText.data(), copy.protectedText.size());
    copy.protectedLength = static_cast<std::uint32_t>(entry.protectedText.size());
    copy.protectedText = ProtectText(entry.protectedText);
    return copy;
}

std::string CFaxDialPhysics::ReadableText(const Entry& e) {
    std::string readable = e.protectedText;
    ProtectBytes(reinterpret_cast<unsigned char*>(readable.data()), readable.size());
    // Cuts off the padding: "abc" is stored in 16 bytes with length 3. The minimum keeps a length
    // larger than the buffer from adding bytes.
    readable.resize(std::min<std::size_t>(e.protectedLength, readable.size()));
    return readable;
}

// --- keys ---------------------------------------------------------------------------------

std::uint32_t CFaxDialPhysics::SetBookPassword() {
    std::string password;
    try {
        password = CFaxDialConfig::GetBookPassword();
    } catch (const std::bad_alloc&) {
        return BOOK_NO_MEMORY;
    }
    // An empty password leaves the master key as it was.
    if (password.empty())
        return BOOK_WRONG_KEY;
    Sha256(password.data(), password.size(), m_masterKey.data());
    // The master key lies masked in memory; TransformBookKey unmasks a local copy for as long as
    // it needs it.
    ProtectBytes(m_masterKey.data(), m_masterKey.size());
    WipeBytes(password.data(), password.size());
    return BOOK_SUCCESS;
}

bool CFaxDialPhysics::TransformBookKey(const unsigned char* seed) {
    // The work grows with the round count, which may come from a file, so the limit is checked
    // before any of it is done.
    if (!seed || m_rounds > MAX_ROUNDS)
        return false;
    unsigned char key[32];
    std::memcpy(key, m_masterKey.data(), sizeof key);
    ProtectBytes(key, sizeof key);
    // AesEcbRounds is the fallback and starts from what `key` then holds, so TransformKey must
    // leave it unchanged when it returns false.
    bool ok = CKeyTransform::TransformKey(key, seed, m_rounds) ||
              AesEcbRounds(seed, key, sizeof key, m_rounds);
    ok = ok && AesSelfTest();
    // The result is stored only when the rounds and the self-test succeeded; otherwise the
    // previous transformed key stays.
    if (ok) {
        Sha256(key, sizeof key, m_transformedKey.data());
        ProtectBytes(m_transformedKey.data(), m_transformedKey.size());
    }
    WipeBytes(key, sizeof key);
    return ok;
}

void CFaxDialPhysics::FinalKey(const unsigned char* masterSeed, unsigned char* out) {
    // Hashes 16 bytes of master seed followed by the 32 bytes of transformed key. TransformBookKey
    // must have succeeded for the same header first, or the key belongs to another file. Only the
    // second part is masked, so unmasking starts at byte 16.
    unsigned char material[48];
    std::memcpy(material, masterSeed, 16);
    std::memcpy(material + 16, m_transformedKey.data(), 32);
    ProtectBytes(material + 16, 32);
    Sha256(material, sizeof material, out);
    WipeBytes(material, sizeof material);
}

// --- groups -------------------------------------------------------------------------------

bool CFaxDialPhysics::InsertGroup(const Group* group) {
    if (!group || !MakeRoom(m_groups, kGroupStart, kGroupStep))
        return false;
    // A valid id is taken as given, without a search for a duplicate; keeping such ids unique is
    // up to the caller. An invalid one is replaced by drawn values until one is valid and unused,
    // and the insert gives up after kMaxIdTries draws.
    Group copy = *group;
    for (std::uint32_t tries = 0;
         !ValidGroupId(copy.id) ||
         (copy.id != group->id && std::any_of(m_groups.begin(), m_groups.end(),
                                              [&](const Group& g) { return g.id == copy.id; }));
         ++tries) {
        if (tries == kMaxIdTries)
            return false;
        copy.id = NextIdValue();
    }
    m_groups.push_back(std::move(copy));
    return true;
}

bool CFaxDialPhysics::UpdateGroup(std::uint32_t index, const Group* group) {
    // Entries name their group by id, so a new id here does not carry the group's entries along.
    if (!group || index >= m_groups.size() || !ValidGroupId(group->id))
        return false;
    m_groups[index] = *group;
    return true;
}

bool CFaxDialPhysics::RemoveGroup(std::uint32_t groupId) {
    const auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                    [&](const Group& g) { return g.id == groupId; });
    if (group == m_groups.end())
        return false;
    // The group's entries go with it; otherwise they would name a group that no longer exists. The
    // group iterator stays good because only the entry table changes here.
    std::erase_if(m_entries, [&](std::unique_ptr<Entry>& e) {
        if (e->groupId != groupId)
            return false;
        CFaxDialRecords::ClearEntry(*e);
        return true;
    });
    m_groups.erase(group);
    // A group taken from the middle can leave a gap: levels 0, 1, 2 without the second are 0, 2
    // and become 0, 1.
    NormaliseGroupLevels();
    return true;
}

// Returns the id of the first match, whereas FindGroup below returns an index.
std::uint32_t CFaxDialPhysics::GroupIdByName(const char* name) const {
    if (!name)
        return NOT_FOUND;
    for (const Group& g : m_groups) {
        if (fax::text::equalsNoCase(g.name, name))
            return g.id;
    }
    return NOT_FOUND;
}

std::uint32_t CFaxDialPhysics::FindGroup(std::uint32_t groupId) const {
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].id == groupId)
            return static_cast<std::uint32_t>(i);
    }
    return NOT_FOUND;
}

void CFaxDialPhysics::NormaliseGroupLevels() {
    if (m_groups.empty())
        return;
    // The groups are a tree written as a list with depths: the first has depth 0 and each next one
    // is at most one deeper than its predecessor. Levels 2, 5, 1 become 0, 1, 1. The pass must run
    // forwards, as it measures against levels already corrected.
    m_groups[0].level = 0;
    for (std::size_t i = 1; i < m_groups.size(); ++i) {
        const std::uint16_t limit = static_cast<std::uint16_t>(m_groups[i - 1].level + 1);
        m_groups[i].level = std::min(m_groups[i].level, limit);
    }
}

// --- entries ------------------------------------------------------------------------------

void CFaxDialPhysics::MakeEntryId(unsigned char* id) {
    const boost::posix_time::ptime now = boost::posix_time::microsec_clock::universal_time();
    const boost::gregorian::date day = now.date();
    const boost::posix_time::time_duration time = now.time_of_day();
    PackTime(MakeTime(day.year(), day.month(), day.day(), static_cast<unsigned>(time.hours()),
                      static_cast<unsigned>(time.minutes()), static_cast<unsigned>(time.seconds())),
             id);
    // Scales the fraction of the second to milliseconds; divided by 4 it fits a byte, since 999 /
    // 4 = 249. An id is made of 5 bytes of packed time, this byte, 2 from the shared generator and
    // 8 random ones.
    const auto millis = time.fractional_seconds() * 1000 / time.ticks_per_second();
    id[5] = static_cast<unsigned char>(millis / 4);
    const std::uint32_t next = NextIdValue();
    id[6] = static_cast<unsigned char>(next);
    id[7] = static_cast<unsigned char>(next >> 8);
    RandomBytes(id + 8, 8);

    // Spreads the time over the whole id. Each addition can be undone from the values after it, so
    // different inputs still give different ids; a reordered line could lose that.
    std::uint32_t a = fax::le::get32(id), b = fax::le::get32(id + 4), c = fax::le::get32(id + 8),
                  d = fax::le::get32(id + 12);
    std::uint32_t e;
    c += d;
    a += b;
    e = c + a;
    d += c;
    a += d;
    d += a;
    b += e;
    c += b;
    a += c;
    b += d;
    c += a;
    d += b;
    a += b;
    c += d;
    e = c + a;
    d += c;
    b += e;
    c += b;
    a += d;
    d += a;
    a += c;
    b += d;
    c += a;
    d += b;
    fax::le::put32(id, a);
    fax::le::put32(id + 4, b);
    fax::le::put32(id + 8, c);
    fax::le::put32(id + 12, d);
}

bool CFaxDialPhysics::InsertEntry(const Entry* entry) {
    // Only the form of the group id is checked, not that the group exists. The entry handed in
    // stays unchanged, with its protectedText readable.
    if (!entry || !ValidGroupId(entry->groupId) || !MakeRoom(m_entries, kEntryStart, kEntryStep))
        return false;
    std::unique_ptr<Entry> slot;
    try {
        slot = std::make_unique<Entry>(ProtectedCopy(*entry));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return PlaceEntry(std::move(slot));
}

// Takes the entry's contents by move, which spares the copy that InsertEntry makes. After false
// the entry should not be reused, as its protectedText may already be zeros.
bool CFaxDialPhysics::AdoptEntry(Entry& entry) {
    if (!ValidGroupId(entry.groupId) || !MakeRoom(m_entries, kEntryStart, kEntryStep))
        return false;
    std::unique_ptr<Entry> slot;
    try {
        // Masked before the wipe, as it needs the readable text. The length is read before the
        // move empties the string; wiping does not change it.
        std::string protectedForm = ProtectText(entry.protectedText);
        WipeBytes(entry.protectedText.data(), entry.protectedText.size());
        const auto readableLength = static_cast<std::uint32_t>(entry.protectedText.size());
        slot = std::make_unique<Entry>(std::move(entry));
        slot->protectedLength = readableLength;
        slot->protectedText = std::move(protectedForm);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return PlaceEntry(std::move(slot));
}

bool CFaxDialPhysics::PlaceEntry(std::unique_ptr<Entry> slot) {
    // An id of zeros asks for a new one; another id is kept, so that entries read from a file stay
    // the same entries.
    if (std::all_of(slot->id.begin(), slot->id.end(), [](unsigned char b) { return b == 0; }))
        MakeEntryId(slot->id.data());
    m_entries.push_back(std::move(slot));  // room was made before
    return true;
}

bool CFaxDialPhysics::UpdateEntry(std::uint32_t index, const Entry* entry) {
    if (!entry || index >= m_entries.size())
        return false;
    // The entry must hold its protectedText readable, as CopyEntry gives it. The new copy is
    // complete before the old record is cleared, so an allocation failure, which is thrown to the
    // caller, leaves the old one whole.
    Entry copy = ProtectedCopy(*entry);
    CFaxDialRecords::ClearEntry(*m_entries[index]);
    *m_entries[index] = std::move(copy);
    return true;
}

bool CFaxDialPhysics::RemoveEntry(std::uint32_t index) {
    if (index >= m_entries.size())
        return false;
    CFaxDialRecords::ClearEntry(*m_entries[index]);
    // The entries behind it move down by one, so indexes kept elsewhere have to be checked again
    // by id.
    m_entries.erase(m_entries.begin() + index);
    return true;
}

std::uint32_t CFaxDialPhysics::RemoveEntries(
    const std::vector<std::array<unsigned char, 16>>& ids) {
    // Counts how often each id is listed, and that many entries with it go. For the list A, A, B
    // and the table A, C, A, A the first two A go, the last stays, and 2 is returned. One pass
    // over the table serves the whole list.
    std::map<std::array<unsigned char, 16>, std::size_t> wanted;
    for (const auto& id : ids)
        ++wanted[id];
    const std::size_t before = m_entries.size();
    std::erase_if(m_entries, [&](std::unique_ptr<Entry>& e) {
        const auto found = wanted.find(e->id);
        if (found == wanted.end() || found->second == 0)
            return false;
        --found->second;
        CFaxDialRecords::ClearEntry(*e);
        return true;
    });
    return static_cast<std::uint32_t>(before - m_entries.size());
}

std::uint32_t CFaxDialPhysics::FindEntry(const unsigned char* id) const {
    if (!id)
        return NOT_FOUND;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (std::memcmp(m_entries[i]->id.data(), id, 16) == 0)
            return static_cast<std::uint32_t>(i);
    }
    return NOT_FOUND;
}

// --- meta entries -------------------------------------------------------------------------

bool CFaxDialPhysics::AddMetaEntry(const std::string& streamName,
                                   std::vector<unsigned char> stream) {
    // An entry needs a group to belong to, so a book without groups is written without meta
    // entries. An empty stream would not be recognised again by IsMetaEntry.
    if (m_groups.empty() || stream.empty())
        return false;
    // The image is not set here, though IsMetaEntry wants 0: this relies on the default of a new
    // Entry.
    Entry meta;
    meta.title = std::string(kMetaTitle);
    meta.url = std::string(kMetaUrl);
    meta.name = std::string(kMetaName);
    meta.binaryName = std::string(kMetaBinaryName);
    meta.created = meta.modified = meta.accessed = meta.expires =
        MakeTime(2999, 12, 28, 23, 59, 59);
    meta.groupId = m_groups.front().id;
    meta.notes = streamName;
    meta.binaryData = std::move(stream);
    return InsertEntry(&meta);
}

void CFaxDialPhysics::WriteMetaEntries() {
    // The words start at byte 8, where TakeMetaEntries reads them; the bytes around them stay
    // zero.
    std::vector<unsigned char> uiState(kUiStateSize, 0);
    for (std::size_t i = 0; i < m_uiState.size(); ++i)
        fax::le::put32(uiState.data() + 8 + 4 * i, m_uiState[i]);
    AddMetaEntry(kStreamUiState, std::move(uiState));
    AddMetaEntry(kStreamUserName, TextStream(m_defaultUserName));
    for (const std::string& item : m_searchHistory)
        AddMetaEntry(kStreamHistory, TextStream(item));

    unsigned char id[16];
    MakeEntryId(id);
    // 32 digits and a terminator: each call writes its zero where the next pair begins, and the
    // last one lands in hex[32].
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", id[i]);
    SetCustomValue(m_customValues, hex, "");

    for (const auto& [key, value] : m_customValues) {
        // The lengths come first so that a key or value may itself contain spaces or '@': "ab" and
        // "x y" give "2 3 0 0 @abx y", which ParseCustomValue splits again.
        const std::string text = std::to_string(key.size()) + " " + std::to_string(value.size()) +
                                 " 0 0 @" + key + value;
        AddMetaEntry(kStreamCustom, TextStream(text));
    }
    // Streams with names this code does not know are written back as they were read, so a save
    // does not lose them.
    for (const auto& [name, bytes] : m_unknownStreams)
        AddMetaEntry(name, bytes);
}

std::uint32_t CFaxDialPhysics::TakeMetaEntries(bool keepUnknownStreams) {
    // Returning before the lists are cleared matters for a book without groups: AddMetaEntry wrote
    // nothing there, so the lists could not be rebuilt from the table.
    if (m_entries.empty() || m_groups.empty())
        return 0;
    m_searchHistory.clear();
    m_customValues.clear();
    std::uint32_t removed = 0;
    for (;;) {
        // The index is one past the candidate, so 0 means none is left. The search runs from the
        // back, where a save has just appended its meta entries.
        std::size_t index = m_entries.size();
        while (index > 0 && !IsMetaEntry(*m_entries[index - 1]))
            --index;
        if (index == 0)
            break;
        const Entry& meta = *m_entries[index - 1];
        const std::vector<unsigned char>& stream = meta.binaryData;
        if (meta.notes == kStreamUiState) {
            // Sizes up to 8 give no words, which keeps the subtraction from wrapping. 20 bytes
            // give 3 words; 104 bytes would give 24 and are cut to 10.
            const std::size_t words =
                stream.size() > 8 ? std::min<std::size_t>((stream.size() - 8) / 4, 10) : 0;
            for (std::size_t i = 0; i < words; ++i)
                m_uiState[i] = fax::le::get32(stream.data() + 8 + 4 * i);
        } else if (meta.notes == kStreamUserName) {
            m_defaultUserName = StreamText(stream);
        } else if (meta.notes == kStreamHistory) {
            m_searchHistory.push_back(StreamText(stream));
        } else if (meta.notes == kStreamCustom) {
            std::string key, value;
            if (ParseCustomValue(StreamText(stream), &key, &value))
                SetCustomValue(m_customValues, key, value);
        } else if (keepUnknownStreams) {
            const bool duplicateIcons =
                meta.notes == kStreamIcons &&
                std::any_of(m_unknownStreams.begin(), m_unknownStreams.end(),
                            [&](const auto& kept) { return kept.second == stream; });
            if (!duplicateIcons)
                m_unknownStreams.emplace_back(meta.notes, stream);
        }
        // `meta` and `stream` refer into this entry and are dead after the call, so what was
        // needed has been copied by now.
        RemoveEntry(static_cast<std::uint32_t>(index - 1));
        ++removed;
    }
    return removed;
}

std::uint32_t CFaxDialPhysics::DropMetaLeftovers() {
    const std::size_t before = m_entries.size();
    std::erase_if(m_entries, [](std::unique_ptr<Entry>& e) {
        // Looser than IsMetaEntry: it also catches entries with the three texts but without binary
        // data, or with another binary name or image. It has to run after TakeMetaEntries, or it
        // would drop the real meta entries unread.
        if (e->name != kMetaName || e->title != kMetaTitle || e->url != kMetaUrl)
            return false;
        CFaxDialRecords::ClearEntry(*e);
        return true;
    });
    return static_cast<std::uint32_t>(before - m_entries.size());
}

// --- the book file ------------------------------------------------------------------------

std::uint32_t CFaxDialPhysics::FailOpen(std::uint32_t result) {
    // The round count may have come from the file that failed; without this the next save would
    // use it.
    m_rounds = DEFAULT_ROUNDS;
    return result;
}

std::uint32_t CFaxDialPhysics::OpenBook(const char* fileName) {
    if (!fileName || !*fileName)
        return BOOK_INVALID_ARGUMENT;
    CTemplates templates;

    const int fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return BOOK_CANNOT_READ;
    struct stat info {};
    // A directory can be opened for reading too, and only a regular file's st_size tells how long
    // the body is.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return BOOK_CANNOT_READ;
    }
    // Closes the file on every return from here on.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    const std::size_t fileSize = static_cast<std::size_t>(info.st_size);
    if (fileSize < HEADER_SIZE)
        return BOOK_FILE_TOO_SHORT;
    std::array<unsigned char, HEADER_SIZE> header{};
    unsigned char* const file = header.data();
    // Reads the next `size` bytes of the file to `to`; true when all of them arrived.
    const auto readAll = [fd](unsigned char* to, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            // A read may deliver less than asked or be interrupted by a signal, so it is repeated.
            // 0 means the file ended early, and the caller sees false.
            const ssize_t n = ::read(fd, to + got, size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return got == size;
    };
    if (!readAll(file, HEADER_SIZE))
        return BOOK_CANNOT_READ;

    if (fax::le::get32(file) != kSignature1)
        return FailOpen(BOOK_UNKNOWN_SIGNATURE);
    const std::uint32_t signature2 = fax::le::get32(file + 4);
    if (signature2 == kForeignSignatureA || signature2 == kForeignSignatureB)
        return FailOpen(BOOK_UNSUPPORTED_FORMAT);
    if (signature2 != kSignature2)
        return FailOpen(BOOK_UNKNOWN_SIGNATURE);

    // Kept for a failed read further down, which puts both back.
    const std::uint32_t previousRounds = m_rounds, previousCipher = m_cipher;
    const std::uint32_t flags = fax::le::get32(file + kOffFlags);
    // AES wins when both cipher bits are set.
    if (flags & kFlagAes)
        m_cipher = CIPHER_AES;
    else if (flags & kFlagTwofish)
        m_cipher = CIPHER_TWOFISH;
    else
        return FailOpen(BOOK_INVALID_STRUCTURE);

    m_rounds = fax::le::get32(file + kOffRounds);
    if (m_rounds > MAX_ROUNDS)
        return FailOpen(BOOK_TOO_MANY_ROUNDS);
    if (!TransformBookKey(file + kOffTransformSeed))
        return FailOpen(BOOK_INVALID_STRUCTURE);
    unsigned char finalKey[32];
    FinalKey(file + kOffMasterSeed, finalKey);

    const std::size_t bodySize = fileSize - HEADER_SIZE;
    // The body is made of 16-byte cipher blocks; one of 40 bytes leaves 8 over and cannot be
    // whole.
    if (bodySize % 16 != 0) {
        WipeBytes(finalKey, sizeof finalKey);
        return FailOpen(BOOK_INVALID_FILE_SIZE);
    }
    CCbcDecryptStream cipher(m_cipher == CIPHER_AES ? CbcCipher::Aes256 : CbcCipher::Twofish256,
                             finalKey, file + kOffIv);
    WipeBytes(finalKey, sizeof finalKey);
    CSha256Stream plainHash;
    // Even an empty book has a last block with padding.
    if (bodySize == 0)
        return FailOpen(BOOK_WRONG_KEY);
    if (!cipher.Ok() || !plainHash.Ok())
        return FailOpen(BOOK_INVALID_STRUCTURE);

    // The counts stand in the header, outside the hashed body. The fields must reach both of them,
    // or the structure counts as broken.
    const std::uint32_t groupCount = fax::le::get32(file + kOffGroups);
    const std::uint32_t entryCount = fax::le::get32(file + kOffEntries);
    const auto numbering = fax::le::get32(file + kOffVersion) == kOlderVersion
                               ? CFaxDialRecords::Numbering::Older
                               : CFaxDialRecords::Numbering::Current;

    // The records are read into new tables while the body is read, decrypted and hashed piece
    // by piece; the old tables come back unless the hash shows the body is this book's.
    std::vector<std::unique_ptr<Entry>> oldEntries;
    std::vector<Group> oldGroups;
    oldEntries.swap(m_entries);
    oldGroups.swap(m_groups);
    struct TablesGuard {
        CFaxDialPhysics& store;
        std::vector<std::unique_ptr<Entry>>& oldEntries;
        std::vector<Group>& oldGroups;
        bool keepNew = false;
        ~TablesGuard() {
            if (keepNew)
                return;
            // These entries hold text from a body that did not prove to be this book's, so they
            // are cleared before the old tables return.
            for (auto& e : store.m_entries)
                CFaxDialRecords::ClearEntry(*e);
            store.m_entries.swap(oldEntries);
            store.m_groups.swap(oldGroups);
        }
    } tables{*this, oldEntries, oldGroups};
    try {
        m_groups.reserve(kGroupStart);
        m_entries.reserve(kEntryStart);
    } catch (const std::bad_alloc&) {
        // The tables grow again on the next insert.
    }

    // The window holds decrypted body bytes from body offset `base` on: [start, filled) not yet
    // read as fields, [0, hashed) hashed.
    CWipedPiece window(kBookPiece + 16);
    if (!window.size())
        return FailOpen(BOOK_NO_MEMORY);
    std::size_t base = 0, start = 0, filled = 0, hashed = 0, done = 0;
    std::uint32_t groupsDone = 0, entriesDone = 0;
    // A broken structure is only noted here, because a wrong key also yields fields that make no
    // sense. The padding and the hash decide first, so a wrong key is reported as BOOK_WRONG_KEY.
    bool invalid = false;
    // Reads the whole fields before `limit` (a window offset inside the plain body); false
    // when the structure is broken, or when `last` and the records are not complete.
    const auto readFields = [&](std::size_t limit, bool last) {
        // The groups come first, then the entries; bytes after the last record are ignored.
        while (groupsDone < groupCount || entriesDone < entryCount) {
            const std::size_t left = limit - start;
            if (left < FIELD_HEADER_SIZE)
                return !last;
            const unsigned char* const field = window.data() + start;
            const std::uint16_t type = fax::le::get16(field);
            const std::uint32_t size = fax::le::get32(field + 2);
            // Measured against the rest of the body, so an impossible size is refused at once
            // instead of making the window grow for it. The header is known to fit, so the
            // subtraction cannot wrap.
            if (size > bodySize - (base + start) - FIELD_HEADER_SIZE)
                return false;
            // The field fits the body but is not wholly in the window yet; `start` stays on its
            // header and the next piece completes it.
            if (size > left - FIELD_HEADER_SIZE)
                return !last;
            const unsigned char* const data = field + FIELD_HEADER_SIZE;
            start += FIELD_HEADER_SIZE + size;
            if (groupsDone < groupCount) {
                if (CFaxDialRecords::ReadGroupField(type, data, size, templates.group, *this) ==
                    CFaxDialRecords::Read::Invalid)
                    return false;
                // The comparison adds 1 when the field ends a record.
                groupsDone += type == FIELD_END;
            } else {
                if (CFaxDialRecords::ReadEntryField(numbering, type, data, size, templates.entry,
                                                    *this) == CFaxDialRecords::Read::Invalid)
                    return false;
                entriesDone += type == FIELD_END;
            }
        }
        return true;
    };
    while (done < bodySize) {
        const std::size_t piece = std::min(bodySize - done, kBookPiece);
        // Bytes before `start` are used up and make way. With start 1,000,000 and filled
        // 1,048,576, the last 48,576 bytes move to the front and the 1,000,000 behind them are
        // wiped. Fields are read only up to `hashed`, so `start` never passes it and nothing
        // leaves the window unhashed.
        if (filled + piece > window.size()) {
            std::memmove(window.data(), window.data() + start, filled - start);
            WipeBytes(window.data() + filled - start, start);
            base += start;
            filled -= start;
            hashed -= start;
            start = 0;
            // Still too small when part of a long field is waiting; doubling keeps the number of
            // copies low.
            if (filled + piece > window.size() &&
                !window.Grow(std::max(filled + piece, 2 * window.size())))
                return FailOpen(BOOK_NO_MEMORY);
        }
        if (!readAll(window.data() + filled, piece)) {
            // A failed read says nothing against the book, so the rounds and cipher go back to
            // their earlier values, and the guard returns the tables.
            m_rounds = previousRounds;
            m_cipher = previousCipher;
            return BOOK_CANNOT_READ;
        }
        if (!cipher.Decrypt(window.data() + filled, piece))
            return FailOpen(BOOK_INVALID_STRUCTURE);
        filled += piece;
        done += piece;
        // The last block holds the padding: it is hashed and read once the padding is known.
        plainHash.Add(window.data() + hashed, filled - 16 - hashed);
        hashed = filled - 16;
        if (!invalid && done < bodySize)
            invalid = !readFields(hashed, false);
    }
    std::size_t lastPlain = 0;
    if (!CbcUnpad(window.data() + filled - 16, 16, &lastPlain))
        return FailOpen(BOOK_WRONG_KEY);
    // A body of 48 bytes whose last block holds 5 plain bytes has 48 - 16 + 5 = 37.
    const std::size_t plainSize = bodySize - 16 + lastPlain;
    if (plainSize > kMaxBodyLength || (plainSize == 0 && (groupCount || entryCount)))
        return FailOpen(BOOK_WRONG_KEY);
    plainHash.Add(window.data() + hashed, lastPlain);
    unsigned char hash[32];
    plainHash.Finish(hash);
    if (std::memcmp(hash, file + kOffHash, sizeof hash) != 0)
        return FailOpen(BOOK_WRONG_KEY);

    // The body is this book's: the old tables and what was read beside them go.
    tables.keepNew = true;
    // ResetBook empties whatever the members hold, so the old tables are swapped in for it and the
    // new ones back afterwards. It also clears the old settings, which must happen before
    // TakeMetaEntries fills them from the new book.
    m_entries.swap(oldEntries);
    m_groups.swap(oldGroups);
    ResetBook();
    m_entries.swap(oldEntries);
    m_groups.swap(oldGroups);
    // The tail is read now that its length is known. If the structure proves broken here, the old
    // tables are already gone and the records read so far remain.
    if (invalid || !readFields(hashed + lastPlain, true))
        return FailOpen(BOOK_INVALID_STRUCTURE);

    std::memcpy(m_header.data(), file, HEADER_SIZE);
    TakeMetaEntries(true);
    DropMetaLeftovers();
    NormaliseGroupLevels();
    return BOOK_SUCCESS;
}

std::uint32_t CFaxDialPhysics::SaveBook(const char* fileName, unsigned char* hash) {
    if (!fileName || !*fileName)
        return BOOK_INVALID_ARGUMENT;
    // Has to come before the header is filled, since its counts include the meta entries. Each
    // return after this one takes them out again, the failing ones through `fail`.
    WriteMetaEntries();
    const auto fail = [this](std::uint32_t result) {
        TakeMetaEntries(false);
        return result;
    };

    std::uint32_t flags;
    if (m_cipher == CIPHER_AES)
        flags = kFlagSha256 | kFlagAes;
    else if (m_cipher == CIPHER_TWOFISH)
        flags = kFlagSha256 | kFlagTwofish;
    else
        return fail(BOOK_INVALID_ARGUMENT);
    std::array<unsigned char, HEADER_SIZE> header{};
    fax::le::put32(header.data(), kSignature1);
    fax::le::put32(header.data() + 4, kSignature2);
    fax::le::put32(header.data() + kOffFlags, flags);
    fax::le::put32(header.data() + kOffVersion, kVersion);
    fax::le::put32(header.data() + kOffGroups, GetGroupCount());
    fax::le::put32(header.data() + kOffEntries, GetEntryCount());
    fax::le::put32(header.data() + kOffRounds, m_rounds);
    // New seeds and a new IV for each save, so the same book is encrypted under another key each
    // time.
    GetRandomBytes(header.data() + kOffMasterSeed, 16);
    GetRandomBytes(header.data() + kOffIv, 16);
    GetRandomBytes(header.data() + kOffTransformSeed, 32);

    if (!TransformBookKey(header.data() + kOffTransformSeed))
        return fail(BOOK_ENCRYPT_FAILED);
    unsigned char finalKey[32];
    FinalKey(header.data() + kOffMasterSeed, finalKey);
    CCbcEncryptStream cipher(m_cipher == CIPHER_AES ? CbcCipher::Aes256 : CbcCipher::Twofish256,
                             finalKey, header.data() + kOffIv);
    WipeBytes(finalKey, sizeof finalKey);
    CSha256Stream plainHash;
    if (!cipher.Ok() || !plainHash.Ok())
        return fail(BOOK_ENCRYPT_FAILED);

    // The body goes out in pieces: serialised, hashed, encrypted and written, so that the
    // memory a save needs does not grow with the book.
    CBookFileWriter file(fileName, HEADER_SIZE);
    if (!file.Ok())
        return fail(file.Commit(header.data(), nullptr));
    CWipedPiece piece(kBookPiece);
    if (!piece.size())
        return fail(BOOK_NO_MEMORY);
    std::size_t fill = 0, encryptedSize = 0;
    bool failed = false, noMemory = false;
    const auto flush = [&](std::size_t size) {
        // The order matters: the hash covers the plain bytes, and Encrypt then replaces them in
        // place. The size must be a multiple of 16.
        plainHash.Add(piece.data(), size);
        if (!cipher.Encrypt(piece.data(), size))
            return false;
        encryptedSize += size;
        if (!file.Write(piece.data(), size))
            return false;
        WipeBytes(piece.data(), size);
        std::memmove(piece.data(), piece.data() + size, fill - size);
        fill -= size;
        return true;
    };
    // Room for `size` more bytes after the whole blocks so far are out.
    const auto makeRoom = [&](std::size_t size) {
        if (fill + size <= piece.size())
            return true;
        // Only whole blocks leave: with 100 bytes waiting, 96 go out and 4 move to the front.
        if (!flush(fill - fill % 16))
            return false;
        // A record larger than the buffer makes it grow. The flag keeps a lack of memory apart
        // from a failed encryption or write, which also give false.
        noMemory = fill + size > piece.size() && !piece.Grow(fill + size);
        return !noMemory;
    };
    for (const Group& g : m_groups) {
        if ((failed = !makeRoom(CFaxDialRecords::GroupSize(g))))
            break;
        // WriteGroup must not write more than GroupSize announced, since room was made for just
        // that; the same holds for entries below.
        fill = static_cast<std::size_t>(CFaxDialRecords::WriteGroup(g, piece.data() + fill) -
                                        piece.data());
    }
    for (const auto& e : m_entries) {
        if (failed || (failed = !makeRoom(CFaxDialRecords::EntrySize(*this, *e))))
            break;
        fill = static_cast<std::size_t>(
            CFaxDialRecords::WriteEntry(*this, *e, piece.data() + fill) - piece.data());
    }
    std::size_t lastSize = 0;
    // Room for the padding, which adds at most one block.
    if (!failed)
        failed = !makeRoom(16);
    if (!failed) {
        plainHash.Add(piece.data(), fill);
        failed = !cipher.Finish(piece.data(), fill, &lastSize);
        encryptedSize += lastSize;
    }
    // A write error is asked for first, because it too ends as `failed` and would otherwise be
    // reported as an encryption failure.
    if (failed && !file.Ok())
        return fail(file.Commit(header.data(), nullptr));
    if (noMemory)
        return fail(BOOK_NO_MEMORY);
    if (failed || encryptedSize > kMaxBodyLength)
        return fail(BOOK_ENCRYPT_FAILED);
    if (!file.Write(piece.data(), lastSize))
        return fail(file.Commit(header.data(), nullptr));
    // The hash is complete only after the last byte of the body, so the header goes to Commit at
    // the end; the writer was given HEADER_SIZE at the start for it.
    plainHash.Finish(header.data() + kOffHash);

    const std::uint32_t written = file.Commit(header.data(), hash);
    if (written != BOOK_SUCCESS)
        return fail(written);
    // Taken over only after the commit succeeded, so a failed save leaves the header of the last
    // good open or save.
    m_header = header;
    TakeMetaEntries(false);
    return BOOK_SUCCESS;
}
