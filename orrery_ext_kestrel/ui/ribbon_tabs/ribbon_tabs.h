#pragma once
// The tool-bar tab pages of the main window: file commands, display and settings.

#include "ui/ribbon_tabs/display_tab_widget.h"
#include "ui/ribbon_tabs/file_tab_widget.h"
#include "ui/ribbon_tabs/settings_tab_widget.h"
#include "ui/roster_bar/toolbar_height.h"
