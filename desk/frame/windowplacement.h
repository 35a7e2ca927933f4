#pragma once
// The main window's placement as option "WindowPos" keeps it (the rules are framerules.h').

#include <string>

class QWidget;

// Shows the window with show command n (-1: as it is), at the stored placement when n is not
// -1 and stored is a valid one for the present screens; then it comes to the front.
void showWithPlacement(QWidget* window, int n, const std::string& stored);
// The window's placement as the option stores it.
std::string placementOf(const QWidget* window);
