#pragma once

#include "platform/OsInfo.h"

#include <QString>

// The About box's two-line text about the operating system: the product name
// (with the service-pack or release text after " / " where there is one), CR LF,
// then "Build " and the version numbers.
QString osDescription(const OsInfo &os);
