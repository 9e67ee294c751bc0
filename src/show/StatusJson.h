#pragma once

#include "run/RunStatus.h"

#include <QByteArray>
#include <QDateTime>

// The show's status as one line of JSON, the same for `lantora --status --json`
// and for the fleet's broker:
// {"state":"running","entry":2,"path":"/srv/demo/b.mp4","since":"2026-12-17T10:04:05+01:00",
//  "loop":true,"pass":1,"schedule":"on","next":"…","next_change":"start",
//  "awake":["screensaver","dpms"],"hung":1,"set_aside":[0,3],
//  "last_failure":{"time":"…","entry":1,"path":"…","reason":"…"},
//  "version":"1.0.0.0","uptime":3600}
// entry, path and since only while an entry runs; pass only while a run is;
// next and next_change only with opening hours that change something; awake
// only while a run is (an empty list and awake_reason when nothing holds the
// screen); display, display_route and display_reason once the opening hours
// have switched the display; hung and set_aside only when there are any.
// `now` gives the uptime.
QByteArray statusJson(const RunStatus &status, const QDateTime &now);
