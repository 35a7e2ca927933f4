#pragma once
// What IFaxShell::showProgressText posts: a status-bar text (kind 5), or, when the text holds
// the marker "(alert)", the text without any marker as a status-bar text with a balloon (kind 6).

#include <string>

struct PostedStatusText {
    int kind;
    std::string text;
};

PostedStatusText progressStatusText(const std::string& text);
