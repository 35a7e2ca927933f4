#pragma once
// Whether a web page answers: a HEAD request with a 5-second connect limit that follows no
// redirect: the check an advert page passes before it is shown.

#include <cstddef>
#include <optional>
#include <string>

class CUrlProbe {
public:
    CUrlProbe() = default;
    // Releases the HTTP library's global state when init succeeded.
    ~CUrlProbe();
    CUrlProbe(const CUrlProbe&) = delete;
    CUrlProbe& operator=(const CUrlProbe&) = delete;

    // False (with "error: cannot init cURL" on stdout) when the HTTP library cannot start.
    bool init();
    // True exactly when the address answers the HEAD request with status 200.
    bool check(const char* address);

private:
    bool m_initialised = false;
};

// The advert server's check: a GET of "/index.php" on that host over HTTP/1.0; false when no
// answer came or the page is missing (404), true for any other status.
bool checkAdvertServer(const std::string& host);

// The host part of an address ("http://host:port/path" gives "host:port"); empty when none.
std::string addressHost(const std::string& address);

// The address of advert page n (1 to 29) under the advert server's base address.
std::string advertPageAddress(const std::string& base, int n);

// The body of the page at an http or https address when it answers 200: 5 seconds to connect,
// 15 in all, no redirect, at most maxBytes; nothing otherwise.
std::optional<std::string> fetchPage(const std::string& address, std::size_t maxBytes = 256 * 1024);

// A page number drawn for the advert splash: 1 to 29, the generator seeded with the time.
int drawAdvertPage();

// The advert splash's page under the advert server's base address: shown only when the probe
// answers 200 and the server of the base address is there; its text then. Blocks on the
// network: not for the user-interface thread.
std::optional<std::string> findAdvertPage(const std::string& base, const std::string& address);

// The "AD" bar's page when the probe answers 200 for it; its text then. Blocks on the network.
std::optional<std::string> findAdvertBarPage(const std::string& address);
