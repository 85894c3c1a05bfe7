// The program's dialog templates: the About box, "Filtering parameters" and
// the main dialog. Positions and sizes in dialog units; controls in tab order.
#include "res/Resource.h"
#include "ui/platform/ResourceLookup.h"

namespace {

using enum ControlKind;
using namespace ControlStyle;

// Describes three dialogs as constant data and hands out a pointer to one of them by number. Each
// control gives its kind, ID, text, place as x, y, width and height, and style. Labels and frames
// carry NoControlId, so code can address just the controls with an ID of their own.
constexpr const char* DialogFont = "MS Sans Serif";

const DialogTemplate AboutBox{
    "About Tessaro",
    217,
    55,
    DialogFont,
    8,
    DialogStyle::SystemMenu,
    {
        {Icon, NoControlId, "", {11, 17, 20, 20}, 0, IDR_MAINFRAME},
        {Text, NoControlId, "Tessaro Version 1.2", {40, 10, 119, 8}},
        {Text, NoControlId, "Copyright (C) The Tessaro developers", {40, 22, 136, 8}},
        {PushButton, IDOK, "OK", {178, 7, 32, 14}, Group | TabStop | DefaultButton},
        {Text, NoControlId, "Contact: see the README", {39, 34, 82, 14}},
    },
};

// The edits stand ahead of their labels in the list, so tabbing runs through the four numbers,
// then Defaults, then Apply. Two labels read "Filter extent"; the edits beside them differ by ID
// and by row, 25 for luminance and 70 for variance. Apply carries IDOK.
const DialogTemplate ParametersDialog{
    "Filtering parameters",
    79,
    129,
    DialogFont,
    8,
    DialogStyle::SystemMenu | DialogStyle::ToolWindow,
    {
        {Edit, IDC_LUMA_CENTER, "", {50, 10, 20, 12}, Border | TabStop | DigitsOnly},
        {Edit, IDC_LUMA_EXTENT, "", {50, 25, 20, 12}, Border | TabStop | DigitsOnly},
        {Edit, IDC_VARIANCE_THRESHOLD, "", {50, 55, 20, 12}, Border | TabStop | DigitsOnly},
        {Edit, IDC_VARIANCE_EXTENT, "", {50, 70, 20, 12}, Border | TabStop | DigitsOnly},
        {PushButton, IDC_DEFAULTS, "Defaults", {5, 90, 70, 15}, TabStop},
        {Text, NoControlId, "Filter center", {5, 10, 36, 8}},
        {Text, NoControlId, "Filter extent", {5, 25, 35, 8}},
        {Text, NoControlId, "Filter threshold", {5, 55, 45, 8}},
        {Text, NoControlId, "Filter extent", {5, 70, 35, 8}},
        {GroupBox, NoControlId, "Luminance", {2, 0, 73, 40}, CenteredTitle},
        {GroupBox, NoControlId, "Variance", {3, 45, 73, 40}, CenteredTitle},
        {PushButton, IDOK, "Apply", {5, 110, 70, 15}, TabStop},
    },
};

// IDC_ADVANCED has the same number, 1009, as IDC_LUMA_EXTENT in the parameters dialog. That works
// because the two never share a template, so a control ID means something only together with its
// dialog.
const DialogTemplate MainDialog{
    "Tessaro V1.2",
    204,
    63,
    DialogFont,
    8,
    DialogStyle::SystemMenu | DialogStyle::MinimizeBox | DialogStyle::CenterOnMouse | DialogStyle::OwnTaskbarButton,
    {
        {PushButton, IDOK, "Load Image", {60, 10, 45, 25}, TabStop | DefaultButton},
        {PushButton, IDCANCEL, "Quit", {105, 10, 45, 25}, TabStop},
        {ProgressBar, IDC_PROGRESS, "Progress1", {6, 39, 191, 16}, Border},
        {CheckBox, IDC_DPI300, "300 dpi", {11, 10, 43, 12}, TabStop},
        {CheckBox, IDC_TURBO, "Turbo", {11, 23, 41, 12}, TabStop},
        {GroupBox, NoControlId, "", {6, 3, 52, 34}},
        {PushButton, IDC_ADVANCED, "Advanced", {155, 10, 45, 25}, TabStop},
    },
};

}  // namespace

// The pointer refers to a constant of this file, so the caller must not delete it. An unknown
// number gives null.
const DialogTemplate* LoadDialogTemplate(int id)
{
    switch (id) {
    case IDD_ABOUTBOX: return &AboutBox;
    case IDD_PARAMETERS: return &ParametersDialog;
    case IDD_TESSARO_DIALOG: return &MainDialog;
    default: return nullptr;
    }
}
