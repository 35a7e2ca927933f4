/*
 * Loads the HTTP library at run time and makes blocking requests with it. The two find functions
 * start it through a CUrlProbe, check the page with a HEAD request and fetch the body only when
 * the checks pass. Each request has its own handle, freed at the end of its scope, while the table
 * of library functions is shared. The probe has to outlive the requests made under it, because its
 * destructor ends the library's global state.
 */
#include "desk/frame/urlprobe.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/systemlibrary.h"

namespace {

// The HTTP library serves the adverts only, after the start: it and the libraries it needs are
// loaded on first use instead of with the program.
struct CurlApi {
    CURLcode (*globalInit)(long flags);
    void (*globalCleanup)();
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* handle);
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
    void (*easyCleanup)(CURL* handle);
    curl_slist* (*slistAppend)(curl_slist* list, const char* text);
    void (*slistFreeAll)(curl_slist* list);
};

// Null when the library or one of its functions is missing.
const CurlApi* curlApi() {
    // A local static is set up on the first call, and C++ makes other threads wait for that first
    // set-up. The chain of resolves stops at the first function that is missing, so a half-filled
    // table is never reported as complete.
    static const fax::platform::LibraryFunctions<CurlApi> functions(
        "libcurl.so.4", [](fax::platform::SystemLibrary& library, CurlApi& fn) {
            return library.resolve("curl_global_init", fn.globalInit) &&
                   library.resolve("curl_global_cleanup", fn.globalCleanup) &&
                   library.resolve("curl_easy_init", fn.easyInit) &&
                   library.resolve("curl_easy_setopt", fn.easySetopt) &&
                   library.resolve("curl_easy_perform", fn.easyPerform) &&
                   library.resolve("curl_easy_getinfo", fn.easyGetinfo) &&
                   library.resolve("curl_easy_cleanup", fn.easyCleanup) &&
                   library.resolve("curl_slist_append", fn.slistAppend) &&
                   library.resolve("curl_slist_free_all", fn.slistFreeAll);
        });
    return functions.get();
}

// A new easy handle; null without the library.
CURL* easyInit() {
    const CurlApi* api = curlApi();
    return api ? api->easyInit() : nullptr;
}

// Returning the full byte count tells the library that the data was taken. Without a write
// function it would print the body to stdout.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct EasyDeleter {
    // unique_ptr skips the deleter for a null handle, and a non-null one exists only if curlApi()
    // gave a table, so the pointer needs no test.
    void operator()(CURL* handle) const { curlApi()->easyCleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

long responseCode(CURL* handle) {
    long code = 0;
    // The transfer's own result is not looked at: when no response came the code stays 0, and one
    // cut short after its status line still gives that status.
    curlApi()->easyPerform(handle);
    if (curlApi()->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
        return -1;
    return code;
}

// The library holds a plain pointer to this during the transfer, so it must live until easyPerform
// returns.
struct Body {
    std::string text;
    std::size_t limit = 0;
    bool tooLong = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    // Tested before the append, so text never grows past limit. With a limit of 10 and 8 bytes
    // held, 2 more are taken, but 3 more make 11 and set tooLong; the short return then makes
    // easyPerform fail.
    if (body->text.size() + n > body->limit) {
        body->tooLong = true;
        return 0;  // ends the transfer
    }
    body->text.append(data, n);
    return n;
}

}  // namespace

CUrlProbe::~CUrlProbe() {
    if (m_initialised)
        curlApi()->globalCleanup();
}

bool CUrlProbe::init() {
    // The library counts its global starts and the destructor undoes just one, so a repeated call
    // must not start it again.
    if (m_initialised)
        return true;
    const CurlApi* api = curlApi();
    if (!api || api->globalInit(CURL_GLOBAL_ALL) != CURLE_OK) {
        std::printf("error: cannot init cURL\n");
        return false;
    }
    m_initialised = true;
    return true;
}

bool CUrlProbe::check(const char* address) {
    if (!address)
        return false;
    Easy handle(easyInit());
    if (!handle)
        return false;
    CURL* h = handle.get();
    curlApi()->easySetopt(h, CURLOPT_URL, address);
    // The options pass through variable arguments, where the library reads a long; the L suffix is
    // needed because a plain int would not be converted.
    curlApi()->easySetopt(h, CURLOPT_CONNECTTIMEOUT, 5L);
    curlApi()->easySetopt(h, CURLOPT_TIMEOUT, 15L);
    // This sends the header lines to the write function as well, where discard drops them.
    curlApi()->easySetopt(h, CURLOPT_HEADER, 1L);
    curlApi()->easySetopt(h, CURLOPT_NOBODY, 1L);
    // With redirects off, a 301 or 302 is the final status and fails the comparison with 200.
    curlApi()->easySetopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curlApi()->easySetopt(h, CURLOPT_MAXREDIRS, 0L);
    curlApi()->easySetopt(h, CURLOPT_WRITEFUNCTION, &discard);
    // Keeps the library from using signals for its timeouts, which matters because these requests
    // run off the main thread.
    curlApi()->easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    return responseCode(h) == 200;
}

bool checkAdvertServer(const std::string& host) {
    if (host.empty())
        return false;
    Easy handle(easyInit());
    if (!handle) {
        std::printf("InternetOpenUrl Error......\n");
        return false;
    }
    CURL* h = handle.get();
    const std::string url = "http://" + host + "/index.php";
    // The library keeps the pointer to this list without copying it, so the list is freed only
    // after responseCode has finished the transfer.
    curl_slist* headers = curlApi()->slistAppend(nullptr, "Accept: text/*");
    curlApi()->easySetopt(h, CURLOPT_URL, url.c_str());
    curlApi()->easySetopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curlApi()->easySetopt(h, CURLOPT_HTTPHEADER, headers);
    curlApi()->easySetopt(h, CURLOPT_CONNECTTIMEOUT, 5L);
    curlApi()->easySetopt(h, CURLOPT_TIMEOUT, 10L);
    curlApi()->easySetopt(h, CURLOPT_WRITEFUNCTION, &discard);
    curlApi()->easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    curlApi()->easySetopt(h, CURLOPT_USERAGENT, "FaxDesk");
    const long code = responseCode(h);
    curlApi()->slistFreeAll(headers);
    // 0 means that no status was received, -1 that it could not be read.
    if (code <= 0) {
        std::printf("HttpQueryInfo Error......\n");
        return false;
    }
    return code != 404;
}

std::string addressHost(const std::string& address) {
    std::string rest = address;
    if (auto scheme = rest.find("://"); scheme != std::string::npos)
        rest = rest.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

std::string advertPageAddress(const std::string& base, int n) {
    return base + "/ad/ad" + std::to_string(n) + ".html";
}

std::optional<std::string> fetchPage(const std::string& address, std::size_t maxBytes) {
    Easy handle(easyInit());
    if (!handle)
        return std::nullopt;
    CURL* h = handle.get();
    Body body;
    body.limit = maxBytes;
    curlApi()->easySetopt(h, CURLOPT_URL, address.c_str());
    curlApi()->easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curlApi()->easySetopt(h, CURLOPT_CONNECTTIMEOUT, 5L);
    curlApi()->easySetopt(h, CURLOPT_TIMEOUT, 15L);
    curlApi()->easySetopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curlApi()->easySetopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curlApi()->easySetopt(h, CURLOPT_WRITEDATA, &body);
    curlApi()->easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    // Unlike in responseCode, the transfer's result counts here: a body cut off by the time limit
    // or by collect must not pass for a page, even if its status was 200.
    if (curlApi()->easyPerform(h) != CURLE_OK || body.tooLong)
        return std::nullopt;
    long code = 0;
    if (curlApi()->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200)
        return std::nullopt;
    return body.text;
}

int drawAdvertPage() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The remainder is 0 to 28, so 57 gives 28 and then page 29. As the seed changes once a
    // second, two draws within the same second give the same page.
    return std::rand() % 29 + 1;
}

std::optional<std::string> findAdvertPage(const std::string& base, const std::string& address) {
    CUrlProbe probe;
    const bool started = probe.init();
    const bool answered = probe.check(address.c_str());
    // The tests stop at the first failure, so the server gets its second request only after the
    // page itself has answered 200.
    if (!started || !answered || !checkAdvertServer(addressHost(base)))
        return std::nullopt;
    return fetchPage(address);
}

std::optional<std::string> findAdvertBarPage(const std::string& address) {
    CUrlProbe probe;
    const bool started = probe.init();
    const bool answered = probe.check(address.c_str());
    if (!started || !answered)
        return std::nullopt;
    return fetchPage(address);
}
