/*
 * Declares the VST 3 interfaces as plain classes of pure virtual methods and the records as plain
 * structs, so objects on either side of the plug-in boundary agree on vtable slots and field
 * offsets. Each interface carries a static `iid` that `make_tuid` builds at compile time, and
 * `queryInterface` implementations compare a requested id against it with `same_uid`. Every
 * interface derives from FUnknown, so its three methods take the first slots, and each derived
 * interface's methods follow its base's in declaration order. Platform differences (result codes,
 * id byte order, platform string) are settled by preprocessor branches.
 */
#pragma once
// Our declarations of the VST 3 interfaces, records and constants that the wrapper implements,
// fills and calls, laid out as the VST 3 interfaces are for 64-bit targets: an interface is a
// class of pure virtual methods in the standard's slot order, a record a plain struct. Only
// what the wrapper and its hosts use is here, under the standard's names (namespaces
// `Steinberg` and `Steinberg::Vst` are folded into `loom::vst3`).
//
// Interface-id byte order and result codes differ on Windows; both are chosen here, in one
// place (`make_tuid`, `tresult` values), so that a Windows build switches them together.

#include <array>
#include <cstdint>
#include <cstring>

namespace loom::vst3 {

// Scalar types.
using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = std::int32_t;
using TBool = std::uint8_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using TUID = char[16];
using TSize = std::int64_t;
using FIDString = const char8*;
using ParamID = std::uint32_t;
using ParamValue = double;
using SpeakerArrangement = std::uint64_t;
using Speaker = std::uint64_t;
using MediaType = std::int32_t;
using BusDirection = std::int32_t;
using BusType = std::int32_t;
using IoMode = std::int32_t;
using UnitID = std::int32_t;
using ProgramListID = std::int32_t;
using CtrlNumber = std::int16_t;
using TQuarterNotes = double;
using TSamples = std::int64_t;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using KnobMode = std::int32_t;
using NoteExpressionTypeID = std::uint32_t;
using NoteExpressionValue = double;
using AttrID = const char*;
using CString = const char8*;

// Result codes.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
// kResultTrue is the same value as kResultOk, so a caller cannot tell "true" from plain success;
// kResultFalse is 1 on both platforms.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
// Apart from kNoInterface, the failure codes here are small positive numbers while the Windows
// ones are negative int32 values, so callers must compare against these names rather than test the
// sign.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// An interface or class id as its 16 bytes, from its four 32-bit words: most significant byte
// first on Linux and macOS; the COM GUID order on Windows (l1 and both halves of l2
// little-endian, l3 and l4 most significant byte first).
using Uid = std::array<char, 16>;

// Traced for a made-up l1 of 0x12345678: word 0 fills bytes 0 to 3 with 0x12, 0x34, 0x56, 0x78,
// because each byte is the word shifted right by 24, 16, 8 and 0 bits and then narrowed to its low
// eight bits. Being constexpr, it can initialise the static `iid` members below.
constexpr Uid make_tuid(std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4) noexcept {
    // The words go into an array so that one nested loop can index them.
    const std::uint32_t words[4] = {l1, l2, l3, l4};
    // Starts all zero; the loops below then overwrite all sixteen bytes.
    Uid id = {};
    // Byte w*4+b takes bits 24-8b upward of word w, so b = 0 gives the most significant byte.
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            id[static_cast<std::size_t>(w * 4 + b)] = static_cast<char>(words[w] >> (24 - 8 * b));
#if defined(_WIN32)
    // The swaps read from this copy because swapping in place would overwrite bytes before they
    // are read. With l1 0x12345678 and l2 0xAABBCCDD the copy holds 12 34 56 78 AA BB CC DD, and
    // the result starts 78 56 34 12 BB AA DD CC; bytes 8 to 15 stay as they were.
    const Uid be = id;
    id[0] = be[3], id[1] = be[2], id[2] = be[1], id[3] = be[0]; // l1 little-endian
    id[4] = be[5], id[5] = be[4], id[6] = be[7], id[7] = be[6]; // the halves of l2 little-endian
#endif
    return id;
}

// Whether the 16 bytes at `a` are the id `b`; false for a null `a`.
inline bool same_uid(const char* a, const Uid& b) noexcept {
    // memcmp reads exactly sixteen bytes at `a`, so a non-null `a` must point at a full id; the
    // null test is the only check made.
    return a != nullptr && std::memcmp(a, b.data(), b.size()) == 0;
}

// Forward declarations.
class IBStream;
// These let interfaces name one another before their definitions, as IEditController::createView
// returns IPlugView* and IComponent::getBusInfo takes BusInfo& before either is defined.
class IPluginBase;
class IComponentHandler;
class IPlugView;
class IParameterChanges;
class IEventList;
class IMessage;
class IAttributeList;
struct ProcessData;
struct ProcessSetup;
struct BusInfo;
struct RoutingInfo;
struct ParameterInfo;
struct PFactoryInfo;
struct PClassInfo;
struct PClassInfo2;
struct PClassInfoW;
struct Event;
struct UnitInfo;
struct ProgramListInfo;

// Interfaces. No virtual destructors: a destructor would take slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class FUnknown {
public:
    // Slots 0, 1 and 2 of every interface's vtable. On success the implementation writes the
    // interface pointer into `obj`; the host objects in loom/vst3/host.hpp also add a reference
    // then.
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
    // Each derived interface hides this with its own static `iid`, so `I::iid` in a template
    // always names the id of `I` itself.
    static constexpr Uid iid = make_tuid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

// initialize and terminate take slots 3 and 4, so IComponent and IEditController both begin their
// own methods at slot 5.
class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
    static constexpr Uid iid = make_tuid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

// Slots 3 to 6. createInstance takes class and interface ids as pointers to their sixteen bytes,
// which `Uid::data()` supplies.
class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
    static constexpr Uid iid = make_tuid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Derives from IPluginFactory, so an IPluginFactory2 pointer also serves as an IPluginFactory;
// getClassInfo2 takes slot 7, and IPluginFactory3 adds slots 8 and 9.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
    static constexpr Uid iid = make_tuid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
    static constexpr Uid iid = make_tuid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

// Slots 5 to 13, from getControllerClassId to getState. Moving any declaration shifts every later
// slot, and a plug-in built against the standard layout would then run the wrong method.
class IComponent : public IPluginBase {
public:
    // Writes the controller's sixteen-byte class id into `classId`.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    static constexpr Uid iid = make_tuid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

// Derives straight from FUnknown rather than from IComponent, so it is reached from a component
// through queryInterface, not by a cast.
class IAudioProcessor : public FUnknown {
public:
    // `inputs` holds `numIns` arrangements and `outputs` holds `numOuts`, one per bus.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;
    static constexpr Uid iid = make_tuid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// getProcessContextRequirements returns these bits ORed together; needing tempo and time signature
// gives 64 | 128 = 192.
class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32 getProcessContextRequirements() = 0;
    static constexpr Uid iid = make_tuid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
    static constexpr uint32 kNeedSystemTime = 1;
    static constexpr uint32 kNeedContinousTimeSamples = 1 << 1;
    static constexpr uint32 kNeedProjectTimeMusic = 1 << 2;
    static constexpr uint32 kNeedBarPositionMusic = 1 << 3;
    static constexpr uint32 kNeedCycleMusic = 1 << 4;
    static constexpr uint32 kNeedSamplesToNextClock = 1 << 5;
    static constexpr uint32 kNeedTempo = 1 << 6;
    static constexpr uint32 kNeedTimeSignature = 1 << 7;
    static constexpr uint32 kNeedChord = 1 << 8;
    static constexpr uint32 kNeedFrameRate = 1 << 9;
    static constexpr uint32 kNeedTransportState = 1 << 10;
};

// Slots 5 to 17 follow IPluginBase's, from setComponentState to createView.
class IEditController : public IPluginBase {
public:
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // The String128 parameter decays to a TChar pointer, so the callee writes into the caller's
    // 128-unit buffer.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    // loom's own hosts pass their recording Handler here.
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;
    static constexpr Uid iid = make_tuid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

// A separate interface from FUnknown, found by queryInterface on the controller.
class IEditController2 : public FUnknown {
public:
    virtual tresult setKnobMode(KnobMode mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
    static constexpr Uid iid = make_tuid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

// Connects a component and its controller, which then exchange IMessage objects through notify.
class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
    static constexpr Uid iid = make_tuid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

// A message is an id plus an IAttributeList of named values.
class IMessage : public FUnknown {
public:
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;
    static constexpr Uid iid = make_tuid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
};

class IAttributeList : public FUnknown {
public:
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // `sizeInBytes` counts bytes, not characters, so a String128 buffer is passed as 256.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands back a pointer to bytes the list holds, through `data`, rather than copying them into
    // a caller's buffer.
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
    static constexpr Uid iid = make_tuid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

// The stream that component and controller state is read from and written to; loom's hosts
// implement it with MemoryStream.
class IBStream : public FUnknown {
public:
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;
    static constexpr Uid iid = make_tuid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
    // The `mode` argument of seek: from the start, from the current position, or from the end.
    static constexpr int32 kIBSeekSet = 0;
    static constexpr int32 kIBSeekCur = 1;
    static constexpr int32 kIBSeekEnd = 2;
};

// Found by queryInterface on a stream that supports it.
class ISizeableStream : public FUnknown {
public:
    virtual tresult getStreamSize(int64& size) = 0;
    virtual tresult setStreamSize(int64 size) = 0;
    static constexpr Uid iid = make_tuid(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);
};

// One parameter's points for a block; addPoint returns the new point's index through `index`.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
    static constexpr Uid iid = make_tuid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

// addParameterData returns the queue for `id` and its index through `index`.
class IParameterChanges : public FUnknown {
public:
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
    static constexpr Uid iid = make_tuid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

// addEvent takes a non-const reference to the caller's Event.
class IEventList : public FUnknown {
public:
    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
    static constexpr Uid iid = make_tuid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

// The calls a controller makes to the host when a parameter is edited or the component needs
// restarting.
class IComponentHandler : public FUnknown {
public:
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    // `flags` combines RestartFlags values.
    virtual tresult restartComponent(int32 flags) = 0;
    static constexpr Uid iid = make_tuid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IComponentHandler2 : public FUnknown {
public:
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;
    static constexpr Uid iid = make_tuid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
};

// createInstance here takes its ids as non-const 16-byte arrays, unlike the factory's const
// FIDString.
class IHostApplication : public FUnknown {
public:
    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
    static constexpr Uid iid = make_tuid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

// Units and program lists of a controller, found by queryInterface.
class IUnitInfo : public FUnknown {
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
    static constexpr Uid iid = make_tuid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

// Resolves a MIDI controller on a bus and channel to the parameter id written into `id`.
class IMidiMapping : public FUnknown {
public:
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;
    static constexpr Uid iid = make_tuid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
};

// Writes its description into the given stream.
class IPluginCompatibility : public FUnknown {
public:
    virtual tresult getCompatibilityJSON(IBStream* stream) = 0;
    static constexpr Uid iid = make_tuid(0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
};

// Only its id: the wrapper offers no editor.
class IPlugView : public FUnknown {
public:
    // Declares no methods, so nothing can be called through an IPlugView pointer here.
    static constexpr Uid iid = make_tuid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

#pragma GCC diagnostic pop

// Records of the factory (no pack header).

struct PFactoryInfo {
    // Bit flags for PFactoryInfo::flags; kUnicode (16) is what kDefaultFactoryFlags uses.
    static constexpr int32 kNoFlags = 0;
    static constexpr int32 kClassesDiscardable = 1;
    static constexpr int32 kLicenseCheck = 2;
    static constexpr int32 kComponentNonDiscardable = 8;
    static constexpr int32 kUnicode = 16;
    // Sizes of the fixed char8 arrays below, counted in characters.
    static constexpr int kNameSize = 64;
    static constexpr int kURLSize = 256;
    static constexpr int kEmailSize = 128;

    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

struct PClassInfo {
    // The largest int32, as a class cardinality.
    static constexpr int32 kManyInstances = 0x7FFFFFFF;
    static constexpr int kCategorySize = 32;
    static constexpr int kNameSize = 64;

    // The raw sixteen id bytes, compared with same_uid.
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

// Its first four fields repeat PClassInfo's with the same sizes, so that part of the record lays
// out like PClassInfo.
struct PClassInfo2 {
    static constexpr int kSubCategoriesSize = 128;
    static constexpr int kVendorSize = 64;
    static constexpr int kVersionSize = 64;

    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

// name, vendor, version and sdkVersion are UTF-16 while category and subCategories stay char8;
// sizes count units, so `name` takes 128 bytes.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char16 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[PClassInfo2::kSubCategoriesSize];
    char16 vendor[PClassInfo2::kVendorSize];
    char16 version[PClassInfo2::kVersionSize];
    char16 sdkVersion[PClassInfo2::kVersionSize];
};

// Records of the processing interfaces (natural layout).

struct BusInfo {
    // Bits of BusInfo::flags.
    static constexpr uint32 kDefaultActive = 1;
    static constexpr uint32 kIsControlVoltage = 2;

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    // A UTF-16 name of up to 128 units; host.hpp's utf8 converts such arrays.
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// Three int32 fields take 12 bytes, so natural 64-bit layout pads to put sampleRate at offset 16,
// making the record 24 bytes.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// Which union member holds the buffers follows ProcessData::symbolicSampleSize: channelBuffers32
// for kSample32, channelBuffers64 for kSample64. Padding puts silenceFlags at offset 8 and the
// pointer at 16.
struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// Bits of FrameRate::flags.
struct FrameRate {
    static constexpr uint32 kPullDownRate = 1;
    static constexpr uint32 kDropRate = 2;

    uint32 framesPerSecond;
    uint32 flags;
};

// kReservedMask needs a cast because 0xF000 is above int16's largest value, 32767.
struct Chord {
    static constexpr int16 kChordMask = 0x0FFF;
    static constexpr int16 kReservedMask = static_cast<int16>(0xF000);

    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

// `state` holds the playing, cycle and recording bits and the ...Valid bits saying which fields
// hold data, so tempo is read only when state & kTempoValid. The bits are not in field order:
// kContTimeValid is 1 << 17.
struct ProcessContext {
    static constexpr uint32 kPlaying = 1 << 1;
    static constexpr uint32 kCycleActive = 1 << 2;
    static constexpr uint32 kRecording = 1 << 3;
    static constexpr uint32 kSystemTimeValid = 1 << 8;
    static constexpr uint32 kContTimeValid = 1 << 17;
    static constexpr uint32 kProjectTimeMusicValid = 1 << 9;
    static constexpr uint32 kBarPositionValid = 1 << 11;
    static constexpr uint32 kCycleValid = 1 << 12;
    static constexpr uint32 kTempoValid = 1 << 10;
    static constexpr uint32 kTimeSigValid = 1 << 13;
    static constexpr uint32 kChordValid = 1 << 18;
    static constexpr uint32 kSmpteValid = 1 << 14;
    static constexpr uint32 kClockValid = 1 << 15;

    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// `numInputs` and `numOutputs` count the AudioBusBuffers in `inputs` and `outputs`; `numSamples`
// is this block's length.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// Bits of ParameterInfo::flags; several may be set at once.
struct ParameterInfo {
    static constexpr int32 kNoFlags = 0;
    static constexpr int32 kCanAutomate = 1 << 0;
    static constexpr int32 kIsReadOnly = 1 << 1;
    static constexpr int32 kIsWrapAround = 1 << 2;
    static constexpr int32 kIsList = 1 << 3;
    static constexpr int32 kIsHidden = 1 << 4;
    static constexpr int32 kIsProgramChange = 1 << 15;
    static constexpr int32 kIsBypass = 1 << 16;

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// The field order differs from NoteOffEvent, where tuning comes after noteId, so neither record
// can be read as the other.
struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};

struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

// `bytes` points at `size` bytes of data of the given `type`.
struct DataEvent {
    static constexpr uint32 kMidiSysEx = 0;

    uint32 size;
    uint32 type;
    const uint8* bytes;
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    NoteExpressionValue value;
};

struct NoteExpressionTextEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};

struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

// int8 is plain char here, whose signedness depends on the target.
struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// `type` says which union member holds the event; kLegacyMIDICCOutEvent is 65535, the largest
// uint16.
struct Event {
    static constexpr uint16 kIsLive = 1 << 0;
    static constexpr uint16 kUserReserved1 = 1 << 14;
    static constexpr uint16 kUserReserved2 = 1 << 15;
    static constexpr uint16 kNoteOnEvent = 0;
    static constexpr uint16 kNoteOffEvent = 1;
    static constexpr uint16 kDataEvent = 2;
    static constexpr uint16 kPolyPressureEvent = 3;
    static constexpr uint16 kNoteExpressionValueEvent = 4;
    static constexpr uint16 kNoteExpressionTextEvent = 5;
    static constexpr uint16 kChordEvent = 6;
    static constexpr uint16 kScaleEvent = 7;
    static constexpr uint16 kLegacyMIDICCOutEvent = 65535;

    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    // Only the member chosen by `type` may be read.
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

// Ties a unit to its parent and to a program list, or to kNoProgramListId.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Constants.

enum MediaTypes : int32 { kAudio = 0, kEvent = 1, kNumMediaTypes = 2 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum KnobModes : int32 { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

// Values of IAudioProcessor::getTailSamples for no tail and an endless one.
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// kNoParamId has all bits set, above kMaxParamId, which is the largest positive int32, so every id
// in the valid range also fits an int32.
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;
inline constexpr ParamID kMinParamId = 0;
inline constexpr ParamID kMaxParamId = 0x7FFFFFFF;
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;

// A restartComponent call ORs these together; parameter values and latency changing gives 4 | 8 =
// 12.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
    kParamIDMappingChanged = 1 << 11,
};

namespace SpeakerArr {
// An arrangement is a mask of Speaker bits: kStereo is kSpeakerL | kSpeakerR = 1 | 2 = 3, and
// kMono is kSpeakerM.
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = 1 << 19;
inline constexpr SpeakerArrangement kStereo = 0x3;
} // namespace SpeakerArr
inline constexpr Speaker kSpeakerL = 1 << 0;
inline constexpr Speaker kSpeakerR = 1 << 1;
inline constexpr Speaker kSpeakerC = 1 << 2;
inline constexpr Speaker kSpeakerLfe = 1 << 3;
inline constexpr Speaker kSpeakerLs = 1 << 4;
inline constexpr Speaker kSpeakerRs = 1 << 5;
inline constexpr Speaker kSpeakerM = 1 << 19;

// The same value as PFactoryInfo::kUnicode, 16.
inline constexpr int32 kDefaultFactoryFlags = PFactoryInfo::kUnicode;
// Bits of PClassInfo2::classFlags and PClassInfoW::classFlags.
inline constexpr uint32 kDistributable = 1 << 0;
inline constexpr uint32 kSimpleModeSupported = 1 << 1;

// The same value as PClassInfo::kManyInstances; kMaxInt32u is instead the largest uint32.
inline constexpr int32 kMaxInt32 = 2147483647;
inline constexpr uint32 kMaxInt32u = 0xFFFFFFFFu;

// The string and the three numbers below state the same version and must change together.
inline constexpr const char* kVstVersionString = "VST 3.7.14";
inline constexpr int kVstVersionMajor = 3;
inline constexpr int kVstVersionMinor = 7;
inline constexpr int kVstVersionSub = 14;
// Values for a class's category field.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";
inline constexpr const char* kPluginCompatibilityClass = "Plugin Compatibility Class";
namespace ViewType {
// The name passed to IEditController::createView.
inline constexpr const char* kEditor = "editor";
}
#if defined(_WIN32)
// Chosen with the same preprocessor tests as the platform branches elsewhere in this header.
inline constexpr const char* kPlatformString = "WIN";
#elif defined(__APPLE__)
inline constexpr const char* kPlatformString = "MAC";
#else
inline constexpr const char* kPlatformString = "Linux";
#endif
// Window types of the three platforms.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kPlatformTypeNSView = "NSView";
inline constexpr const char* kPlatformTypeHWND = "HWND";

// Sub-category strings of a class (`PClassInfo2::subCategories`).
namespace PlugType {
// A class's subCategories joins such strings with '|', as the "Fx|..." values already contain it.
inline constexpr const char* kFx = "Fx";
inline constexpr const char* kFxDistortion = "Fx|Distortion";
inline constexpr const char* kFxDynamics = "Fx|Dynamics";
inline constexpr const char* kFxEQ = "Fx|EQ";
inline constexpr const char* kFxFilter = "Fx|Filter";
inline constexpr const char* kFxModulation = "Fx|Modulation";
inline constexpr const char* kFxDelay = "Fx|Delay";
inline constexpr const char* kFxReverb = "Fx|Reverb";
inline constexpr const char* kFxSpatial = "Fx|Spatial";
inline constexpr const char* kFxTools = "Fx|Tools";
inline constexpr const char* kFxMastering = "Fx|Mastering";
inline constexpr const char* kFxAnalyzer = "Fx|Analyzer";
inline constexpr const char* kFxPitchShift = "Fx|Pitch Shift";
inline constexpr const char* kFxRestoration = "Fx|Restoration";
inline constexpr const char* kInstrument = "Instrument";
inline constexpr const char* kInstrumentSynth = "Instrument|Synth";
// A string, unlike the numeric SpeakerArr::kMono; the two namespaces keep the names apart.
inline constexpr const char* kMono = "Mono";
inline constexpr const char* kStereo = "Stereo";
inline constexpr const char* kSurround = "Surround";
} // namespace PlugType

// The module's exported functions (Linux; macOS has bundleEntry/bundleExit instead).
extern "C" {
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryFunc = bool (*)(void*);
using ModuleExitFunc = bool (*)();
}

} // namespace loom::vst3
