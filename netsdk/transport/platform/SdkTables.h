// Protocol vocabulary: the names devices use for intelligent-video rules,
// events, alarm sensors, storage points, remote-camera protocols and stream
// kinds, and the numbers of the SDK's interface. Names are read without
// regard to ASCII case and written as listed.
#pragma once

// Writes the rule name of code into out (at most size bytes with the zero;
// the longest name has 28 characters). An unnamed code gives "All". Code 270
// is "TrafficYellowPlateInLane" with variant 0, "TrafficYellowInRoute" with
// variant 1 and writes nothing with any other variant. Nothing for a null out.
void AlarmTypeToString(unsigned code, char* out, int size, int variant);
template <int N>
inline void AlarmTypeToString(unsigned code, char (&out)[N], int variant)
{
    AlarmTypeToString(code, out, N, variant);
}
// The rule code of a name; 0 for null or an unknown name.
unsigned AlarmTypeToInt(const char* name);

// The event code of a name; 0 for null or an unknown name.
unsigned EventStrToCode(const char* name);
// Zero-fills size bytes of out and copies at most size - 1 characters of the
// name of code (empty for an unknown code). Nothing for a null out.
void EventCodeToStr(unsigned code, char* out, int size);
// The event code of a binary-protocol alarm type, -1 when there is none.
int TranslateAlarmType(int type);

// Sets type to the sensor number and returns 0; an unknown or null name sets
// type to -1 and returns -1.
int StrToSenseType(const char* name, int& type);

// Storage point code (0x1001 to 0x100A); 0 for null or an unknown name.
int StoragePointTypeToInt(const char* name);

// Compares at most n characters of a and b without regard to case; -1 when
// an argument is null or n is negative.
int strsizecmp(const char* a, const char* b, int n);

// The type byte of a remote-camera protocol name (0 for null or unknown).
unsigned char TranslateIPCType(const char* name);
// Copies the protocol name of type into out (at most 10 bytes with the zero);
// out is left unchanged for a type without a name.
void TranslateIPCTypeTostr(unsigned char type, char* out);

// Index of a stream kind name ("Main" 1 ... "None" 9); 0 for null or unknown.
int ParseStreamType(const char* name);

// The 38 interface languages, by the index devices and the SDK number them.
extern const char* const g_pszLanguage[38];
