// Device accounts as text: rights ("id:name:memo"), groups
// ("id:name:codes:memo") and users ("id:name:password:group:codes:memo[:x]"),
// records separated by "&&" and right codes by ",". Parsers fill the SDK's
// account records; builders make the text of one user operation.
// All return 0 on success and -1 on failure; an empty text (length 0)
// returns 0 and changes nothing.
#pragma once

#include "netsdk/include/qxnetsdk.h"

// Older lists. kind 0 rights (_OPR_RIGHT, at most 100), 1 groups
// (_USER_GROUP_INFO, 20), 2 users (_USER_INFO, 200).
int ParseListInfo(int kind, const char* text, int length, void* records, unsigned int* count, int* seventhFieldSeen);
int ParseRightItem(const char* record, int length, _OPR_RIGHT* right);
int ParseGroupItem(const char* record, int length, _USER_GROUP_INFO* group);
int ParseUserItem(const char* record, int length, _USER_INFO* user, int* seventhFieldSeen);
// At most 100 codes of at most 7 digits each.
int ParseRightCode(const char* text, int length, unsigned int* codes, unsigned int* count);

// Newer lists. maxNameLength is bounded by the record's name array; maxRights
// by its rights array.
int ParseRightItemEx(const char* text, int length, _OPR_RIGHT_NEW* records, unsigned int* count, int ignored,
                     int maxRecords);
int ParseGroupItemEx(const char* text, int length, _USER_GROUP_INFO_EX2* records, unsigned int* count,
                     int maxNameLength, int maxRights);
int ParseGroupItemEx(const char* text, int length, USER_GROUP_INFO_EX2_BAK* records, unsigned int* count,
                     int maxNameLength, int maxRights);
int ParseUserItemEx(const char* text, int length, _USER_INFO_NEW* records, unsigned int* count, int* seventhFieldSeen,
                    int maxNameLength, int maxRights);
int ParseUserItemEx(const char* text, int length, USER_INFO_NEW_BAK* records, unsigned int* count,
                    int* seventhFieldSeen, int maxNameLength, int maxRights);

// Codes in decimal separated by "," (no zero byte), fitting in room bytes.
int ConstructRightCode(char* out, const unsigned int* codes, int count, int* length, int room);

// Builds the text of one operation: 0 add group, 1 delete group, 2 modify
// group, 3 add user, 4 delete user, 5 modify user, 6 modify password.
// form 0: _USER_GROUP_INFO_EX / _USER_INFO_EX; 1: _USER_GROUP_INFO_EX2 /
// _USER_INFO_NEW; 2 (groups only): USER_GROUP_INFO_EX2_BAK. secondRecord is
// the record as it was (operations 2, 5 and 6). withFlag equal to (void*)1
// appends the user's flag field. The text (no zero byte) must fit in room.
// Names and memos holding ":", "," or "&&", and passwords holding ":" or
// "&&", are refused: the device would split them.
int BulidUserInfoBufEx(int operation, const void* record, const void* secondRecord, char* out, int* length, int room,
                       int maxNameLength, const void* withFlag, int form);

// Copies the fields both records (by their size words) can hold. Returns from.
const _USER_GROUP_INFO_EX2* InterfaceParamConvert(const _USER_GROUP_INFO_EX2* from, _USER_GROUP_INFO_EX2* to);
const USER_GROUP_INFO_EX2_BAK* InterfaceParamConvert(const USER_GROUP_INFO_EX2_BAK* from, USER_GROUP_INFO_EX2_BAK* to);
