// Property listeners: registration and removal, calls made from a copy of the list, and the
// notifications every successful write sends, in their order.

#include "property_host.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace loom::test;

// Short names for the three scopes the notification tests use.
constexpr AudioUnitScope G = kAudioUnitScope_Global;
constexpr AudioUnitScope I = kAudioUnitScope_Input;
constexpr AudioUnitScope O = kAudioUnitScope_Output;

using Unit = OpenUnit<TestEffect>;

// Calls through the function pointer the unit's lookup returns for the selector, so the tests use
// the same path a host would.
OSStatus add(const Unit& unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* ref_con) {
    return unit.method<AudioUnitAddPropertyListenerProc>(kAudioUnitAddPropertyListenerSelect)(unit.self(), id, proc,
                                                                                              ref_con);
}
// Removes by property and procedure alone; the test below shows this drops every reference pointer
// registered with that procedure.
OSStatus remove(const Unit& unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) {
    return unit.method<AudioUnitRemovePropertyListenerProc>(kAudioUnitRemovePropertyListenerSelect)(unit.self(), id,
                                                                                                    proc);
}
// Removes only the registrations whose property, procedure and reference pointer all match.
OSStatus remove(const Unit& unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* ref_con) {
    return unit.method<AudioUnitRemovePropertyListenerWithUserDataProc>(
        kAudioUnitRemovePropertyListenerWithUserDataSelect)(unit.self(), id, proc, ref_con);
}
// Writes the bypass flag as a UInt32 in global scope, element 0.
OSStatus bypass(const Unit& unit, UInt32 on) { return set_property(unit, kAudioUnitProperty_BypassEffect, G, 0, on); }

// Every property id a host could listen to, for tests that must hear nothing at all.
void listen_to_everything(const Unit& unit, ListenerLog& log) {
    // Registers the log for ids 0 through 69. Any notification with an id in that range lands in
    // log.heard, so an empty log means none was sent.
    for (AudioUnitPropertyID id = 0; id < 70; ++id) ASSERT_EQ(add(unit, id, &ListenerLog::proc, &log), noErr);
}

// ---- The order of notifications ------------------------------------------------------------

TEST(Notifications, SampleRateTellsBothRatesThenBothFormats) {
    // A sample-rate write on the output tells both scopes' rates and then both formats. The
    // parameter list is listened to but not told, because the channel count is unchanged.
    Unit unit;
    ListenerLog log;
    log.listen(unit,
               {kAudioUnitProperty_StreamFormat, kAudioUnitProperty_SampleRate, kAudioUnitProperty_ParameterList});
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_SampleRate, O, 0, Float64{48000.0}), noErr);
    EXPECT_EQ(log.heard, (std::vector<Heard>{log.call(unit, kAudioUnitProperty_SampleRate, I, 0),
                                             log.call(unit, kAudioUnitProperty_SampleRate, O, 0),
                                             log.call(unit, kAudioUnitProperty_StreamFormat, I, 0),
                                             log.call(unit, kAudioUnitProperty_StreamFormat, O, 0)}));
}

// A format write always tells both formats. The parameter list is told only when the output
// channel count changes, as parameters follow the output.
TEST(Notifications, StreamFormatTellsBothFormatsThenAChangedParameterList) {
    struct Row {
        const char* name;
        AudioUnitScope scope;
        AudioStreamBasicDescription format;
        bool list_changed;
    };
    // Output 2 → 1 changes the count. Output at 96000 keeps 2 channels. An input of 1 leaves the
    // output count alone.
    const Row rows[] = {
        {"OutputChannelCount", O, float_format(1), true},
        {"OutputSameCountOtherRate", O, float_format(2, 96000.0), false},
        {"InputChannelCount", I, float_format(1), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Unit unit;
        ListenerLog log;
        log.listen(unit,
                   {kAudioUnitProperty_SampleRate, kAudioUnitProperty_StreamFormat, kAudioUnitProperty_ParameterList});
        ASSERT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, row.scope, 0, row.format), noErr);
        std::vector<Heard> expected = {log.call(unit, kAudioUnitProperty_StreamFormat, I, 0),
                                       log.call(unit, kAudioUnitProperty_StreamFormat, O, 0)};
        if (row.list_changed) expected.push_back(log.call(unit, kAudioUnitProperty_ParameterList, G, 0));
        EXPECT_EQ(log.heard, expected);
    }
}

// One write and the single notification it should produce: the property id and scope, always at
// element 0.
struct WriteCase {
    const char* name;
    OSStatus (*write)(const Unit&);
    AudioUnitPropertyID id;
    AudioUnitScope scope;
};

// Stub render input: the render-callback write only needs a valid procedure to store.
OSStatus input_proc(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
    return noErr;
}
// Stub beat-and-tempo callback, giving the host-callbacks write one non-null entry.
OSStatus beat_and_tempo(void*, Float64*, Float64*) { return noErr; }

// Each listed write sends exactly one notification, for the written id and scope. This holds even
// when the value matches the current one, as LastRenderError 0 does at creation.
TEST(Notifications, EveryOtherWriteTellsTheWrittenProperty) {
    const WriteCase rows[] = {
        {"Bypass", [](const Unit& u) { return bypass(u, 1); }, kAudioUnitProperty_BypassEffect, G},
        {"MaximumFrames",
         [](const Unit& u) { return set_property(u, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, UInt32{256}); },
         kAudioUnitProperty_MaximumFramesPerSlice, G},
        {"LastRenderError",
         [](const Unit& u) { return set_property(u, kAudioUnitProperty_LastRenderError, G, 0, OSStatus{0}); },
         kAudioUnitProperty_LastRenderError, G},
        {"PresentPreset",
         [](const Unit& u) {
             return set_property(u, kAudioUnitProperty_PresentPreset, G, 0, AUPreset{2, nullptr});
         },
         kAudioUnitProperty_PresentPreset, G},
        {"HostCallbacks",
         [](const Unit& u) {
             return set_property(u, kAudioUnitProperty_HostCallbacks, G, 0,
                                 HostCallbackInfo{nullptr, beat_and_tempo, nullptr, nullptr, nullptr});
         },
         kAudioUnitProperty_HostCallbacks, G},
        {"InPlaceProcessing",
         [](const Unit& u) { return set_property(u, kAudioUnitProperty_InPlaceProcessing, G, 0, UInt32{0}); },
         kAudioUnitProperty_InPlaceProcessing, G},
        {"ShouldAllocateBufferInput",
         [](const Unit& u) { return set_property(u, kAudioUnitProperty_ShouldAllocateBuffer, I, 0, UInt32{0}); },
         kAudioUnitProperty_ShouldAllocateBuffer, I},
        {"ShouldAllocateBufferOutput",
         [](const Unit& u) { return set_property(u, kAudioUnitProperty_ShouldAllocateBuffer, O, 0, UInt32{0}); },
         kAudioUnitProperty_ShouldAllocateBuffer, O},
        {"SetRenderCallback",
         [](const Unit& u) {
             return set_property(u, kAudioUnitProperty_SetRenderCallback, I, 0,
                                 AURenderCallbackStruct{input_proc, nullptr});
         },
         kAudioUnitProperty_SetRenderCallback, I},
        {"MakeConnection",
         [](const Unit& u) {
             return set_property(u, kAudioUnitProperty_MakeConnection, I, 0, AudioUnitConnection{nullptr, 0, 0});
         },
         kAudioUnitProperty_MakeConnection, I},
        {"ClassInfo",
         [](const Unit& u) {
             // ClassInfo is read from the unit and written back unchanged. Owned releases the read
             // dictionary when the lambda returns, after the write.
             const auto info = get_property<CFPropertyListRef>(u, kAudioUnitProperty_ClassInfo, G, 0);
             const Owned owner(info.value);
             return set_property(u, kAudioUnitProperty_ClassInfo, G, 0, info.value);
         },
         kAudioUnitProperty_ClassInfo, G},
    };
    for (const WriteCase& row : rows) {
        SCOPED_TRACE(row.name);
        Unit unit;
        ListenerLog log;
        listen_to_everything(unit, log);
        ASSERT_EQ(row.write(unit), noErr);
        EXPECT_EQ(log.heard, (std::vector<Heard>{log.call(unit, row.id, row.scope, 0)}));
    }
}

// Writes the unit refuses send nothing, and neither do parameter changes through set_parameter or
// schedule_parameters.
TEST(Notifications, FailedWritesAndParameterChangesTellNobody) {
    struct FailCase {
        const char* name;
        OSStatus (*write)(const Unit&);
    };
    const FailCase rows[] = {
        {"SampleRateNaN",
         [](const Unit& u) {
             // A NaN sample rate is refused before any state or listener is touched.
             return set_property(u, kAudioUnitProperty_SampleRate, I, 0, std::numeric_limits<Float64>::quiet_NaN());
         }},
        {"StreamFormatNoChannels",
         [](const Unit& u) { return set_property(u, kAudioUnitProperty_StreamFormat, O, 0, float_format(0)); }},
        {"MaximumFramesZero",
         [](const Unit& u) { return set_property(u, kAudioUnitProperty_MaximumFramesPerSlice, G, 0, UInt32{0}); }},
        {"ClassInfoNotADictionary",
         [](const Unit& u) {
             // A string where a dictionary is required must be refused; Owned releases it after
             // the call.
             const Owned text = host_string("class info");
             return set_property(u, kAudioUnitProperty_ClassInfo, G, 0, text.get());
         }},
        {"BypassWrongSize",
         [](const Unit& u) { return set_property(u, kAudioUnitProperty_BypassEffect, G, 0, Float64{1}); }},
        {"LatencyNotWritable",
         [](const Unit& u) { return set_property(u, kAudioUnitProperty_Latency, G, 0, Float64{1}); }},
        {"UnknownProperty", [](const Unit& u) { return set_property(u, 6, G, 0, UInt32{1}); }},
        {"SetParameter",
         [](const Unit& u) {
             return u.method<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect)(u.self(), 128, G, 0, 1.0f, 0);
         }},
        {"ScheduleParameters",
         [](const Unit& u) {
             // An immediate event for parameter 128 with value 1; the zero-initialized fields
             // cover the rest.
             AudioUnitParameterEvent event{};
             event.parameter = 128;
             event.eventType = kParameterEvent_Immediate;
             event.eventValues.immediate.value = 1.0f;
             return u.method<AudioUnitScheduleParametersProc>(kAudioUnitScheduleParametersSelect)(u.self(), &event, 1);
         }},
    };
    for (const FailCase& row : rows) {
        SCOPED_TRACE(row.name);
        Unit unit;
        ListenerLog log;
        listen_to_everything(unit, log);
        // The status is ignored because both refusals and successful parameter changes must leave
        // the log empty.
        row.write(unit);
        EXPECT_TRUE(log.heard.empty());
    }
}

// ---- Registration and removal --------------------------------------------------------------

// Listeners that append their tag to a shared sequence: `first` and `second` are two
// different procedures.
struct Tagged {
    // Shared sequence every call appends to; it must outlive the registrations.
    std::vector<int>* sequence = nullptr;
    int tag = 0;

    // Appends +tag, so the sequence shows which reference pointer was called through first.
    static void first(void* ref_con, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
        const auto& t = *static_cast<Tagged*>(ref_con);
        t.sequence->push_back(t.tag);
    }
    // Appends -tag, so the sequence can tell second from first for the same reference pointer.
    static void second(void* ref_con, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
        const auto& t = *static_cast<Tagged*>(ref_con);
        t.sequence->push_back(-t.tag);
    }
};

// Registrations are kept in order, duplicates included, and only those on the written property
// run. That gives -1, then 2 twice, and nothing from the sample-rate one.
TEST(Listeners, CalledInRegistrationOrderOncePerRegistration) {
    Unit unit;
    std::vector<int> sequence;
    Tagged one{&sequence, 1}, two{&sequence, 2};
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::second, &one), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::first, &two), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::first, &two), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_SampleRate, &Tagged::first, &one), noErr);
    ASSERT_EQ(bypass(unit, 1), noErr);
    EXPECT_EQ(sequence, (std::vector<int>{-1, 2, 2}));
}

// Removing first without user data drops both of its bypass registrations, for one and two. The
// second registration and first's LastRenderError registration stay, giving -3 from bypass, then
// 1.
TEST(Listeners, RemovalWithoutUserDataTakesEveryReferencePointer) {
    Unit unit;
    std::vector<int> sequence;
    Tagged one{&sequence, 1}, two{&sequence, 2}, three{&sequence, 3};
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::first, &one), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::second, &three), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::first, &two), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_LastRenderError, &Tagged::first, &one), noErr);
    ASSERT_EQ(remove(unit, kAudioUnitProperty_BypassEffect, &Tagged::first), noErr);
    // A removal that matches nothing still returns noErr.
    EXPECT_EQ(remove(unit, kAudioUnitProperty_BypassEffect, &Tagged::first), noErr) << "nothing left to match";
    ASSERT_EQ(bypass(unit, 1), noErr);
    ASSERT_EQ(set_property(unit, kAudioUnitProperty_LastRenderError, G, 0, OSStatus{0}), noErr);
    EXPECT_EQ(sequence, (std::vector<int>{-3, 1})) << "other procedures and other properties stay";
}

// Both first/one bypass registrations go. first/two and second/one stay in their order, giving 2
// then -1. A removal on a property with no match still returns noErr.
TEST(Listeners, RemovalWithUserDataTakesOnlyTheMatchingOne) {
    Unit unit;
    std::vector<int> sequence;
    Tagged one{&sequence, 1}, two{&sequence, 2};
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::first, &one), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::first, &two), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::second, &one), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Tagged::first, &one), noErr);
    ASSERT_EQ(remove(unit, kAudioUnitProperty_BypassEffect, &Tagged::first, &one), noErr);
    EXPECT_EQ(remove(unit, kAudioUnitProperty_SampleRate, &Tagged::first, &two), noErr) << "nothing matched";
    ASSERT_EQ(bypass(unit, 1), noErr);
    EXPECT_EQ(sequence, (std::vector<int>{2, -1})) << "both registrations with that pointer went, in order";
}

// A null procedure is stored, so the list holds 2, but is skipped when notifying. It is removed by
// matching null as the procedure.
TEST(Listeners, NullProcedureIsKeptButNeverCalled) {
    Unit unit;
    ListenerLog log;
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, nullptr, &log), noErr);
    log.listen(unit, {kAudioUnitProperty_BypassEffect});
    ASSERT_EQ(bypass(unit, 1), noErr);
    EXPECT_EQ(log.heard.size(), 1u);
    EXPECT_EQ(unit.instance().listeners.value.size(), 2u);
    EXPECT_EQ(remove(unit, kAudioUnitProperty_BypassEffect, nullptr), noErr);
    EXPECT_EQ(unit.instance().listeners.value.size(), 1u);
}

// ---- Listeners that change the list or the unit while they are called ----------------------

// A listener that runs `act` on its first call.
struct Acting {
    Unit* unit = nullptr;
    std::vector<int>* sequence = nullptr;
    int tag = 0;
    // Runs once, from the first call, with this listener as its argument.
    void (*act)(Acting&) = nullptr;
    Acting* other = nullptr; // the listener `act` adds or removes
    int calls = 0;

    static void proc(void* ref_con, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
        auto& self = *static_cast<Acting*>(ref_con);
        self.sequence->push_back(self.tag);
        // The post-increment makes act run only when calls was 0, so a nested or later call never
        // repeats it.
        if (self.calls++ == 0 && self.act != nullptr) self.act(self);
    }
};

// A listener removing itself mid-notification does not stop the one after it. On the next bypass
// only 2 is heard.
TEST(Listeners, OneThatRemovesItselfIsStillCalledOnce) {
    Unit unit;
    std::vector<int> sequence;
    Acting leaving{.unit = &unit, .sequence = &sequence, .tag = 1, .act = [](Acting& a) {
                       EXPECT_EQ(remove(*a.unit, kAudioUnitProperty_BypassEffect, &Acting::proc, &a), noErr);
                   }};
    Acting staying{.unit = &unit, .sequence = &sequence, .tag = 2};
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Acting::proc, &leaving), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Acting::proc, &staying), noErr);
    ASSERT_EQ(bypass(unit, 1), noErr);
    EXPECT_EQ(sequence, (std::vector<int>{1, 2}));
    ASSERT_EQ(bypass(unit, 0), noErr);
    EXPECT_EQ(sequence, (std::vector<int>{1, 2, 2}));
}

// The removed listener still hears the notification during which it was removed, giving {1, 2}. On
// the next bypass only 1 is heard.
TEST(Listeners, ChangesToTheListTakeEffectFromTheNextNotification) {
    Unit unit;
    std::vector<int> sequence;
    Acting removed{.unit = &unit, .sequence = &sequence, .tag = 2};
    // The first listener removes the second: this notification still goes to every listener
    // registered when it began.
    Acting removing{.unit = &unit, .sequence = &sequence, .tag = 1, .act = [](Acting& a) {
                        EXPECT_EQ(remove(*a.unit, kAudioUnitProperty_BypassEffect, &Acting::proc, a.other), noErr);
                    }};
    removing.other = &removed;
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Acting::proc, &removing), noErr);
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Acting::proc, &removed), noErr);
    ASSERT_EQ(bypass(unit, 1), noErr);
    EXPECT_EQ(sequence, (std::vector<int>{1, 2}));
    ASSERT_EQ(bypass(unit, 0), noErr);
    EXPECT_EQ(sequence, (std::vector<int>{1, 2, 1}));
}

// A listener added during a notification is not called by that one. The next bypass calls both in
// order, and adding's act does not repeat, giving {1, 1, 2}.
TEST(Listeners, OneThatAddsAListenerLeavesThisNotificationAlone) {
    Unit unit;
    std::vector<int> sequence;
    Acting added{.unit = &unit, .sequence = &sequence, .tag = 2};
    Acting adding{.unit = &unit, .sequence = &sequence, .tag = 1, .act = [](Acting& a) {
                      EXPECT_EQ(add(*a.unit, kAudioUnitProperty_BypassEffect, &Acting::proc, a.other), noErr);
                  }};
    adding.other = &added;
    ASSERT_EQ(add(unit, kAudioUnitProperty_BypassEffect, &Acting::proc, &adding), noErr);
    ASSERT_EQ(bypass(unit, 1), noErr);
    EXPECT_EQ(sequence, (std::vector<int>{1}));
    ASSERT_EQ(bypass(unit, 0), noErr);
    EXPECT_EQ(sequence, (std::vector<int>{1, 1, 2}));
}

// A listener of the output format that writes the output format itself, once.
struct Rewriter {
    // Unit whose output format the listener rewrites; set before registering.
    Unit* unit = nullptr;
    // Channel count of the nested write.
    UInt32 channels = 0;
    // Set before the nested write, so the notifications that write sends return early instead of
    // writing again.
    bool done = false;
    // Every call is logged here, nested ones included.
    ListenerLog log = {};

    static void proc(void* ref_con, AudioUnit handle, AudioUnitPropertyID id, AudioUnitScope scope,
                     AudioUnitElement element) {
        auto& self = *static_cast<Rewriter*>(ref_con);
        self.log.heard.push_back(Heard{&self.log, handle, id, scope, element});
        // Only the first output-scope format notification triggers the write; all other calls are
        // just logged.
        if (self.done || id != kAudioUnitProperty_StreamFormat || scope != O) return;
        self.done = true;
        EXPECT_EQ(set_property(*self.unit, kAudioUnitProperty_StreamFormat, O, 0, float_format(self.channels)), noErr);
    }
};

TEST(Listeners, OneThatWritesTheOutputFormatLeavesTheUnitConsistent) {
    // Every outer count differs from the starting 2. So 1→4 and 1→2 change the count again in the
    // nested write, while 4→4 does not.
    for (const auto& [outer, inner] : {std::pair<UInt32, UInt32>{1, 4}, {1, 2}, {4, 4}}) {
        SCOPED_TRACE(testing::Message() << outer << " then " << inner);
        Unit unit;
        Rewriter rewriter{.unit = &unit, .channels = inner};
        for (const AudioUnitPropertyID id : {kAudioUnitProperty_StreamFormat, kAudioUnitProperty_ParameterList})
            ASSERT_EQ(add(unit, id, &Rewriter::proc, &rewriter), noErr);
        ASSERT_EQ(set_property(unit, kAudioUnitProperty_StreamFormat, O, 0, float_format(outer)), noErr);

        // The nested write runs whole inside the outer one's notifications; its count stays.
        ListenerLog& log = rewriter.log;
        std::vector<Heard> expected = {log.call(unit, kAudioUnitProperty_StreamFormat, I, 0),
                                       log.call(unit, kAudioUnitProperty_StreamFormat, O, 0),
                                       log.call(unit, kAudioUnitProperty_StreamFormat, I, 0),
                                       log.call(unit, kAudioUnitProperty_StreamFormat, O, 0)};
        // The nested write's list notification comes only if it changed the count: 1→4 yes, 4→4
        // no.
        if (inner != outer) expected.push_back(log.call(unit, kAudioUnitProperty_ParameterList, G, 0));
        // The outer write's list notification always comes last, because the outer write changed
        // the count away from 2.
        expected.push_back(log.call(unit, kAudioUnitProperty_ParameterList, G, 0));
        EXPECT_EQ(log.heard, expected);

        // After both writes, the format, the output count and the parameter set all hold the
        // nested count.
        const auto format = get_property<AudioStreamBasicDescription>(unit, kAudioUnitProperty_StreamFormat, O, 0);
        EXPECT_EQ(format.value.mChannelsPerFrame, inner);
        EXPECT_EQ(unit.instance().output_channels, inner);
        EXPECT_EQ(unit.instance().param_set.channels(), inner);
        // Gain has one id per channel, the four other parameters one each.
        EXPECT_EQ(get_property_info(unit, kAudioUnitProperty_ParameterList, G, 0).size, 4 * (inner + 4));
    }
}

} // namespace
