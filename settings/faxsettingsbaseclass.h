#pragma once
// The machinery shared by the items of the client configuration: an item is one XML element
// whose settings are child elements named by their keys.

#include "common/xmlnode.h"

#include <mutex>
#include <string>

// Saves the whole configuration; implemented by the factory.
class IFaxSettingsHelper {
public:
    // Writes every section into the document and, with writeFile (and saving not switched
    // off), the document into the file.
    virtual void saveAll(bool writeFile) = 0;
    virtual ~IFaxSettingsHelper() = default;
};

// The one lock of the configuration: the factory, its lists and items are reached from the
// user-interface thread and from the server link's workers. Callbacks to listeners and the
// shell are made without it.
std::recursive_mutex& settingsMutex();
using SettingsLock = std::unique_lock<std::recursive_mutex>;
inline SettingsLock lockSettings() {
    return SettingsLock(settingsMutex());
}

class CFaxSettingsBaseClass {
public:
    explicit CFaxSettingsBaseClass(CXmlNodePtr element) : m_element(std::move(element)) {}
    virtual ~CFaxSettingsBaseClass() = default;
    CFaxSettingsBaseClass(const CFaxSettingsBaseClass&) = delete;
    CFaxSettingsBaseClass& operator=(const CFaxSettingsBaseClass&) = delete;

    // Reads every key of the item from its element.
    virtual void load() = 0;
    // Writes every key into the element.
    virtual void save() = 0;
    // Points the item at another element (a list entry that changed its position).
    virtual void setElement(CXmlNodePtr element) { m_element = std::move(element); }
    const CXmlNodePtr& getElement() const { return m_element; }
    // Entries that fail are not added to their list.
    virtual bool isValid() const { return true; }

    // One row of an item's key table.
    template <class Data>
    struct TextKey {
        std::string Data::*member;
        const char* key;
        const char* def;
    };
    template <class Data>
    struct IntKey {
        int Data::*member;
        const char* key;
        int def;
    };

protected:
    std::string readText(const char* key, const char* def);
    int readInt(const char* key, int def);
    void writeText(const char* key, const std::string& value);
    void writeInt(const char* key, int value);

    template <class Data, std::size_t NT, std::size_t NI>
    void loadKeys(Data& data, const TextKey<Data> (&texts)[NT], const IntKey<Data> (&ints)[NI]) {
        for (const auto& k : texts)
            data.*k.member = readText(k.key, k.def);
        for (const auto& k : ints)
            data.*k.member = readInt(k.key, k.def);
    }
    template <class Data, std::size_t NT, std::size_t NI>
    void saveKeys(const Data& data, const TextKey<Data> (&texts)[NT],
                  const IntKey<Data> (&ints)[NI]) {
        for (const auto& k : texts)
            writeText(k.key, data.*k.member);
        for (const auto& k : ints)
            writeInt(k.key, data.*k.member);
    }

    CXmlNodePtr m_element;
};
