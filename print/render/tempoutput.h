#pragma once
// A file written under a temporary name beside its target and put in place only when complete,
// so a failure leaves an existing target as it was.

#include <string>

namespace fax::render {

class CTempOutput {
public:
    CTempOutput() = default;
    ~CTempOutput();  // removes the temporary file unless committed
    CTempOutput(const CTempOutput&) = delete;
    CTempOutput& operator=(const CTempOutput&) = delete;

    // Creates the temporary file beside `target` (with the target's permission bits when it
    // exists). False with the system's reason in `error`.
    bool create(const std::string& target, std::string& error);
    const std::string& path() const { return temp_; }

    // Flushes the finished temporary file to disk and renames it over the target.
    bool commit(std::string& error);

private:
    std::string target_;
    std::string temp_;
    bool committed_ = false;
};

}  // namespace fax::render
