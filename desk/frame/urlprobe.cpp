#include "desk/frame/urlprobe.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

long responseCode(CURL* handle) {
    long code = 0;
    curl_easy_perform(handle);
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
        return -1;
    return code;
}

struct Body {
    std::string text;
    std::size_t limit = 0;
    bool tooLong = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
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
        curl_global_cleanup();
}

bool CUrlProbe::init() {
    if (m_initialised)
        return true;
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        std::printf("error: cannot init cURL\n");
        return false;
    }
    m_initialised = true;
    return true;
}

bool CUrlProbe::check(const char* address) {
    if (!address)
        return false;
    Easy handle(curl_easy_init());
    if (!handle)
        return false;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, address);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 15L);
    curl_easy_setopt(h, CURLOPT_HEADER, 1L);
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    return responseCode(h) == 200;
}

bool checkAdvertServer(const std::string& host) {
    if (host.empty())
        return false;
    Easy handle(curl_easy_init());
    if (!handle) {
        std::printf("InternetOpenUrl Error......\n");
        return false;
    }
    CURL* h = handle.get();
    const std::string url = "http://" + host + "/index.php";
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/*");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "FaxDesk");
    const long code = responseCode(h);
    curl_slist_free_all(headers);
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
    Easy handle(curl_easy_init());
    if (!handle)
        return std::nullopt;
    CURL* h = handle.get();
    Body body;
    body.limit = maxBytes;
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 15L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_perform(h) != CURLE_OK || body.tooLong)
        return std::nullopt;
    long code = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200)
        return std::nullopt;
    return body.text;
}

int drawAdvertPage() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return std::rand() % 29 + 1;
}

std::optional<std::string> findAdvertPage(const std::string& base, const std::string& address) {
    CUrlProbe probe;
    const bool started = probe.init();
    const bool answered = probe.check(address.c_str());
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
