// The error log: "ErrorLog.txt" in the working directory, newest line first, CR LF line ends.
// Line: "%4d/%2d/%2d (%2d:%2d:%2d)\t%s::%s" (local date and time padded with blanks, name, message).
// The log is off until EnableErrorLog; each program (and the plug-in) has its own switch.
#pragma once
#include "pf_time.h"

// Switches the log on for this program (nothing switches it off).
void EnableErrorLog();
bool IsErrorLogEnabled();
// Prepends one line to the file and keeps at most the first 65,535 characters (CR LF counted as one)
// of its earlier content. Nothing happens when the log is off; when the file cannot be written the
// line is lost and the file stays as it was. Safe to call from several threads. From the exception
// filter (a signal handler) it keeps to what is safe there: the file name is then taken as it stands,
// and the time comes from FilterLocalTime.
void WriteErrorLog(const char* name, const char* message, const char* file);

// The local time the exception filter logs with. The zone's offsets from UTC over the coming 400 days
// are taken when the log is switched on and again by ordinary writes once an hour; FilterLocalTime
// applies them to a UTC time (seconds since 1970) without reading the zone. PrimeFilterClock takes
// them again from `utcNow` (tests).
pf::SYSTEMTIME FilterLocalTime(long long utcSeconds);
void PrimeFilterClock(long long utcNow);
