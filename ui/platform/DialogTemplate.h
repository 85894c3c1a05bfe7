// A dialog described as data: caption, client size and font, and its
// controls in tab order. Positions and sizes are in dialog units, which
// follow the dialog font: a quarter of its average character width across,
// an eighth of its height down.
#pragma once

#include <string>
#include <vector>

enum class ControlKind { PushButton, CheckBox, GroupBox, ProgressBar, Edit, Text, Icon };

// Control styles, combined with |.
namespace ControlStyle {
enum : unsigned {
    TabStop = 1u << 0,        // reached with Tab
    Group = 1u << 1,          // starts a new group of controls
    DefaultButton = 1u << 2,  // pressed by Enter when the focus is on no other button
    Border = 1u << 3,
    DigitsOnly = 1u << 4,     // typing accepts the digits 0 to 9 only
    CenteredTitle = 1u << 5,  // group box title in the middle
};
}

// Window styles of the dialog, combined with |.
namespace DialogStyle {
enum : unsigned {
    SystemMenu = 1u << 0,  // close box and the window's own menu
    MinimizeBox = 1u << 1,
    ToolWindow = 1u << 2,        // small title bar
    CenterOnMouse = 1u << 3,     // opens centred on the mouse pointer, else over its owner
    OwnTaskbarButton = 1u << 4,  // a main window rather than a transient dialog
};
}

inline constexpr int NoControlId = -1;

// The IDs of the OK and Cancel buttons, their commands, and the results of a
// modal run that they end.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ControlTemplate {
    ControlKind kind;
    int id;            // NoControlId for controls the program never addresses
    std::string text;  // caption; for an icon, empty
    DialogRect rect;
    unsigned style = 0;
    int iconResource = 0;  // the icon shown by a ControlKind::Icon
};

struct DialogTemplate {
    std::string caption;
    int width = 0;  // client area, dialog units
    int height = 0;
    std::string fontFamily;
    int fontPointSize = 8;
    unsigned style = 0;
    std::vector<ControlTemplate> controls;  // template order is tab order
};
