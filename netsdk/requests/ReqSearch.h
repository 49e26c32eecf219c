// Requests of the device's file finder ("mediaFileFind"): create and destroy
// the finder, and CReqSearch, which writes the search condition of
// "mediaFileFind.findFile" for each kind of search and decodes the replies of
// findFile and findNextFile into arrays of fixed result records; and the end
// of a record-info subscription.
#pragma once

#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/requests/IREQ.h"

#include <cstdint>
#include <cstddef>
#include <functional>

// Request kinds of CReqSearch (IPDU::m_requestKind).
enum : int {
    MEDIA_SEARCH_TRAFFICCAR = 0x50001,
    MEDIA_SEARCH_SYNOPSIS = 0x50002,
    MEDIA_SEARCH_DURATION = 0x50003,
    MEDIA_SEARCH_FILE = 0x50004,
    MEDIA_SEARCH_TRAFFICCAR_EX = 0x50005,
    MEDIA_SEARCH_FACERECOGNITION = 0x50006,
    MEDIA_SEARCH_FACEDETECTION = 0x50007,
};

class CReqMediaFileFindInstance : public IREQ {
public:
    CReqMediaFileFindInstance() : IREQ("mediaFileFind.factory.create") {}
    // Keeps the reply's "result" as the finder's object id; fails when it is 0.
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    uint32_t GetObjectId() const { return m_object; }
};

class CReqMediaFileFindDestroy : public IREQ {
public:
    CReqMediaFileFindDestroy() : IREQ("mediaFileFind.destroy") {}
};

// Ends a device's record-info subscription on the subscription's object
// ("storage.detachRecordInfo"); sent without reading the answer.
class CReqStorageDetachRecordInfo : public IREQ {
public:
    CReqStorageDetachRecordInfo() : IREQ("storage.detachRecordInfo") {}
};

class CReqSearch : public IPDU {
public:
    CReqSearch();
    ~CReqSearch() override;

    void SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId, MEDIA_QUERY_TRAFFICCAR_PARAM* condition);
    void SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId, NET_IN_MEDIA_QUERY_FILE* condition);
    void SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId, tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX* condition);
    void SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId, __MEDIAFILE_FACERECOGNITION_PARAM* condition);
    void SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId, __MEDIAFILE_FACE_DETECTION_PARAM* condition);

    // The condition text of the request kind (new[], NUL-terminated, length
    // without the NUL), or null with length 0.
    char* Serialize(int& length) override;
    // 1 when the reply was understood, 0 otherwise.
    int Deserialize(const char* text, int length) override;
    int GetRespondTpye() override { return m_respondType; }
    // Frees the decoded records.
    void DeletFileInfo();

    static const char* ConvertMediaFlag(int flag);
    static void ParseSummaryNew(const NetSDK::Json::Value& summaries, const char* key, NET_SYNOPSIS_TASK_INFO* tasks,
                                int maxTasks, int& taskCount);
    static void ParsePicInfo(const NetSDK::Json::Value& picture, tagQX_PIC_INFO_EX& out);

    static void InterfaceParamConvert(const NET_IN_MEDIA_QUERY_FILE* from, NET_IN_MEDIA_QUERY_FILE* to);
    static void InterfaceParamConvert(const NET_RECORD_CARD_INFO* from, NET_RECORD_CARD_INFO* to);
    static void InterfaceParamConvert(const NET_OUT_MEDIA_QUERY_FILE* from, NET_OUT_MEDIA_QUERY_FILE* to);
    static void InterfaceParamConvert(const tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX* from, tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX* to);
    static void InterfaceParamConvert(const tagMEDIAFILE_TRAFFICCAR_INFO_EX* from, tagMEDIAFILE_TRAFFICCAR_INFO_EX* to);
    static void InterfaceParamConvert(const tagQX_PIC_INFO_EX* from, tagQX_PIC_INFO_EX* to);
    static void InterfaceParamConvert(const __NET_CANDIDAT_PIC_PATHS* from, __NET_CANDIDAT_PIC_PATHS* to);
    static void InterfaceParamConvert(const __MEDIAFILE_FACERECOGNITION_INFO* from, __MEDIAFILE_FACERECOGNITION_INFO* to);
    static void InterfaceParamConvert(const __MEDIAFILE_FACERECOGNITION_PARAM* from, __MEDIAFILE_FACERECOGNITION_PARAM* to);
    static void InterfaceParamConvert(const __MEDIAFILE_FACE_DETECTION_INFO* from, __MEDIAFILE_FACE_DETECTION_INFO* to);
    static void InterfaceParamConvert(const __MEDIAFILE_FACE_DETECTION_PARAM* from, __MEDIAFILE_FACE_DETECTION_PARAM* to);
    static void InterfaceParamConvert(const __MEDIAFILE_FACE_DETECTION_DETAIL_PARAM* from,
                                      __MEDIAFILE_FACE_DETECTION_DETAIL_PARAM* to);

    bool m_searchEnded = false;
    int m_thisId = 0;
    int m_resultFlag = 0;
    uint8_t* m_records = nullptr;  // new[]; record type by request kind
    int m_recordsLength = 0;
    int m_recordCount = 0;
    int m_errorCode = 0;  // SDK error code of a failed plain reply
    uint32_t m_session = 0;
    uint32_t m_requestId = 0;
    uint32_t m_objectId = 0;
    MEDIA_QUERY_TRAFFICCAR_PARAM* m_trafficCarParam = nullptr;
    tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX* m_trafficCarParamEx = nullptr;
    NET_IN_MEDIA_QUERY_FILE* m_mediaFileParam = nullptr;
    __MEDIAFILE_FACERECOGNITION_PARAM* m_faceRecognitionParam = nullptr;
    __MEDIAFILE_FACE_DETECTION_PARAM* m_faceDetectionParam = nullptr;

    // The per-kind halves of Serialize and Deserialize.
    char* Serialize_File(int& length);
    char* Serialize_TrafficCar(int& length);
    char* Serialize_TrafficCarEx(int& length);
    char* Serialize_FaceRecognition(int& length);
    char* Serialize_FaceDetection(int& length);
    static int SerializeTrafficCar(NetSDK::Json::Value& root, const MEDIA_QUERY_TRAFFICCAR_PARAM* condition);

    bool Deserialize_File(const NetSDK::Json::Value& reply);
    bool Deserialize_TrafficCar(const NetSDK::Json::Value& reply);
    void DeserializeTrafficCar(const NetSDK::Json::Value& infos, unsigned count);
    bool Deserialize_FaceRecognition(const NetSDK::Json::Value& reply);
    bool Deserialize_FaceDetection(const NetSDK::Json::Value& reply);
    bool Deserialize_SynopsisOrDuration(const NetSDK::Json::Value& reply);

private:
    // A reply of face records: a plain answer, or `recordSize` records each
    // filled from its "infos" entry.
    bool deserializeFaceList(const NetSDK::Json::Value& reply, size_t recordSize,
                             const std::function<void(const NetSDK::Json::Value&, uint8_t*)>& fill);
    // The envelope fields every SetRequestInfo sets with its condition.
    void setIds(uint32_t session, uint32_t requestId, uint32_t objectId);
    void setEnvelope(NetSDK::Json::Value& root) const;
};
