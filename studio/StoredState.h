// What the studio remembers between runs, in QSettings (Tessaro/Studio):
// the filter settings, the folders last used, the zoom, the layout and the
// split line. Values that are missing or out of range read as defaults.
#pragma once

#include <QByteArray>
#include <QString>

#include "studio/FilterChoice.h"
#include "studio/PreviewCanvas.h"

struct StoredState {
    StudioSettings settings;
    QString openFolder;  // where the Open dialog starts
    QString batchInput;  // the folder run's folders
    QString batchOutput;
    bool fit = true;
    double zoom = 1;
    CompareLayout layout = CompareLayout::Split;
    double split = 0.5;
    QByteArray geometry;  // the window's

    static StoredState Load();
    void Save() const;
};
