// The class registry of automation servers, in
// $XDG_CONFIG_HOME/Tessaro/registration.ini: each registry key is a key of
// the file, its path with "/" between the parts, holding the key's value
// ("CLSID/{6F1C2D84-90AB-4E57-B3D2-7A1E5C08B9F4}/ProgID").
#pragma once

#include <QString>

// Writes a local server's six entries: the ProgID's own value and the
// class's name only where they are empty, the rest always. False when the
// file cannot be written.
bool RegisterServerClass(const QString& clsid, const QString& progId, const QString& serverPath);

// Where the entries are kept.
QString RegistryFilePath();
