// Render notifications: the flags word each call sees, registration order and duplicates,
// removal by procedure and reference pointer, and notifications that add and remove
// notifications (themselves included) from inside their own call.

#include "loom/test/row_name.hpp"
#include "render_host.hpp"
#include "test_units.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using namespace loom::test;

constexpr AudioUnitRenderActionFlags PRE = kAudioUnitRenderAction_PreRender;

// An initialized effect with an input, and a log that its watchers share.
struct NotifyScene {
    NotifyScene() {
        EXPECT_EQ(host.initialize(), noErr);
        EXPECT_EQ(host.set_input(source), noErr);
    }
    // One render of 16 frames.
    void render() { ASSERT_EQ(host.render(nullptr, nullptr, 0, 16, buffers.list()), noErr); }
    // The calls so far, in order: the watcher and "pre" or "post" each, as "1pre 2pre 1post".
    std::string calls() const {
        std::string out;
        for (const NotifyCall& call : log.seen()) {
            if (!out.empty()) out += ' ';
            out += std::to_string(call.watcher);
            out += (call.flags & PRE) != 0 ? "pre" : "post";
        }
        return out;
    }
    Watcher watcher(int id) { return Watcher{.log = &log, .id = id, .context = this}; }
    std::size_t registered() const { return unit.instance().notifies.value.size(); }

    OpenUnit<TestEffect> unit;
    Host<TestEffect> host{unit};
    InputSource source;
    NotifyLog log;
    HostBuffers buffers{2, 16};
};

NotifyScene& scene_of(const Watcher& w) { return *static_cast<NotifyScene*>(const_cast<void*>(w.context)); }

// Hooks run from inside a notification's own call, each on its first call only. `target` is
// the watcher a hook adds or removes besides itself.
Watcher* target = nullptr;
void remove_itself(Watcher& w, AudioUnitRenderActionFlags) {
    if (w.acted++ != 0) return;
    EXPECT_EQ(scene_of(w).host.remove_notify(w), noErr);
}
void remove_target(Watcher& w, AudioUnitRenderActionFlags) {
    if (w.acted++ != 0) return;
    EXPECT_EQ(scene_of(w).host.remove_notify(*target), noErr);
}
void add_target(Watcher& w, AudioUnitRenderActionFlags) {
    if (w.acted++ != 0) return;
    EXPECT_EQ(scene_of(w).host.add_notify(*target), noErr);
}
void add_itself(Watcher& w, AudioUnitRenderActionFlags) {
    if (w.acted++ != 0) return;
    EXPECT_EQ(scene_of(w).host.add_notify(w), noErr);
}
void remove_and_add_itself(Watcher& w, AudioUnitRenderActionFlags) {
    if (w.acted++ != 0) return;
    EXPECT_EQ(scene_of(w).host.remove_notify(w), noErr);
    EXPECT_EQ(scene_of(w).host.add_notify(w), noErr);
}

// ---- Flags --------------------------------------------------------------------------------

// A bit of the host's own, which render and the notifications leave alone.
constexpr AudioUnitRenderActionFlags HOST_BIT = kAudioUnitRenderAction_DoNotCheckRenderArgs;
constexpr AudioUnitRenderActionFlags OWN_BIT = 0x1000;
constexpr AudioUnitRenderActionFlags POST = kAudioUnitRenderAction_PostRender;
constexpr AudioUnitRenderActionFlags SILENCE = kAudioUnitRenderAction_OutputIsSilence;

TEST(RenderNotify, EachCallSeesItsBitAndWhatEarlierCallsLeft) {
    NotifyScene s;
    Watcher first = s.watcher(1), second = s.watcher(2);
    first.pre_render_bits = SILENCE | OWN_BIT;
    ASSERT_EQ(s.host.add_notify(first), noErr);
    ASSERT_EQ(s.host.add_notify(second), noErr);
    HostBuffers buffers(2, 48);
    AudioUnitRenderActionFlags flags = HOST_BIT;
    AudioTimeStamp t{};
    t.mFlags = kAudioTimeStampSampleTimeValid;

    ASSERT_EQ(s.host.render(&flags, &t, 0, 48, buffers.list()), noErr);

    // OutputIsSilence set before the slice is cleared by render; the pre-render bit is gone by
    // the post-render calls; the other bits a notification set stay.
    const AudioUnitRenderActionFlags seen[][2] = {{1, HOST_BIT | PRE},
                                                  {2, HOST_BIT | PRE | SILENCE | OWN_BIT},
                                                  {1, HOST_BIT | OWN_BIT | POST},
                                                  {2, HOST_BIT | OWN_BIT | POST}};
    ASSERT_EQ(s.log.count, 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const NotifyCall& call = s.log.calls[i];
        EXPECT_EQ(call.watcher, static_cast<int>(seen[i][0]));
        EXPECT_EQ(call.flags, seen[i][1]);
        EXPECT_EQ(call.flags_pointer, &flags);
        EXPECT_EQ(call.time_stamp, &t);
        EXPECT_EQ(call.bus, 0u);
        EXPECT_EQ(call.frames, 48u);
        EXPECT_EQ(call.data, buffers.list());
    }
    EXPECT_EQ(flags, HOST_BIT | OWN_BIT);
}

TEST(RenderNotify, NullFlagsPointerGivesAWordStartingAtZero) {
    NotifyScene s;
    Watcher watcher = s.watcher(1);
    watcher.pre_render_bits = SILENCE;
    ASSERT_EQ(s.host.add_notify(watcher), noErr);
    s.render();
    ASSERT_EQ(s.log.count, 2u);
    EXPECT_EQ(s.log.calls[0].flags, PRE);
    EXPECT_EQ(s.log.calls[1].flags, POST);
    EXPECT_NE(s.log.calls[0].flags_pointer, nullptr);
    EXPECT_EQ(s.log.calls[1].flags_pointer, s.log.calls[0].flags_pointer);
    EXPECT_EQ(s.source.flags, s.log.calls[0].flags_pointer); // the input sees the same word
}

// ---- Registration --------------------------------------------------------------------------

TEST(RenderNotify, CalledInRegistrationOrderOncePerRegistration) {
    NotifyScene s;
    Watcher a = s.watcher(1), b = s.watcher(2);
    ASSERT_EQ(s.host.add_notify(a), noErr);
    ASSERT_EQ(s.host.add_notify(b), noErr);
    ASSERT_EQ(s.host.add_notify(a), noErr); // the same pair again
    s.render();
    EXPECT_EQ(s.calls(), "1pre 2pre 1pre 1post 2post 1post");
}

TEST(RenderNotify, RemoveTakesEveryMatchingPairAndKeepsTheOrder) {
    NotifyScene s;
    Watcher a = s.watcher(1), b = s.watcher(2), c = s.watcher(3);
    for (Watcher* w : {&a, &b, &a, &c}) ASSERT_EQ(s.host.add_notify(*w), noErr);
    ASSERT_EQ(s.host.add_notify(nullptr, &b), noErr); // kept, never called
    ASSERT_EQ(s.host.remove_notify(Watcher::proc, &a), noErr);
    ASSERT_EQ(s.host.remove_notify(InputSource::proc, &b), noErr); // another procedure: b stays
    ASSERT_EQ(s.host.remove_notify(Watcher::proc, &s), noErr);     // nothing matches
    EXPECT_EQ(s.registered(), 3u);
    s.render();
    EXPECT_EQ(s.calls(), "2pre 3pre 2post 3post");
    ASSERT_EQ(s.host.remove_notify(nullptr, &b), noErr);
    EXPECT_EQ(s.registered(), 2u);
}

// ---- Changes from inside a notification ----------------------------------------------------

// A notification changes the list from inside its pre-render call on the first render; the
// list is walked as it was when each pass began.
struct InsideCase {
    const char* name;
    void (*hook)(Watcher&, AudioUnitRenderActionFlags);
    bool hook_on_second; // the hook sits on the second watcher, the target is the first
    bool second_registered;
    const char* calls; // over two renders
    std::size_t registered;
};

const InsideCase INSIDE[] = {
    // a removes itself: called in this pass, in no later one.
    {"RemovesItself", remove_itself, false, true, "1pre 2pre 2post 2pre 2post", 1},
    // a removes b, which comes later: b is still called in this pass.
    {"RemovesALaterOne", remove_target, false, true, "1pre 2pre 1post 1pre 1post", 1},
    // b removes a, which was already called.
    {"RemovesAnEarlierOne", remove_target, true, true, "1pre 2pre 2post 2pre 2post", 1},
    // a adds b: b is first called in the next pass, the post-render one.
    {"AddsAnother", add_target, false, false, "1pre 1post 2post 1pre 2pre 1post 2post", 2},
    // a adds itself: called twice from the next pass on.
    {"AddsItself", add_itself, false, false, "1pre 1post 1post 1pre 1pre 1post 1post", 2},
    // a removes itself and adds itself again: one registration remains.
    {"RemovesAndAddsItself", remove_and_add_itself, false, false, "1pre 1post 1pre 1post", 1},
};

class RenderNotifyInside : public ::testing::TestWithParam<InsideCase> {};

TEST_P(RenderNotifyInside, ChangesTheListWithoutDeadlock) {
    const InsideCase& row = GetParam();
    NotifyScene s;
    Watcher a = s.watcher(1), b = s.watcher(2);
    Watcher& acting = row.hook_on_second ? b : a;
    acting.then = row.hook;
    target = row.hook_on_second ? &a : &b;
    ASSERT_EQ(s.host.add_notify(a), noErr);
    if (row.second_registered) {
        ASSERT_EQ(s.host.add_notify(b), noErr);
    }
    s.render();
    s.render();
    EXPECT_EQ(s.calls(), row.calls);
    EXPECT_EQ(s.registered(), row.registered);
    EXPECT_FALSE(s.unit.instance().notifies.notifying);
}

INSTANTIATE_TEST_SUITE_P(All, RenderNotifyInside, ::testing::ValuesIn(INSIDE), RowName{});

// The host's own calls through the platform, from inside a notification of a unit it opened
// there, reach the same list.
void platform_remove_itself(Watcher& w, AudioUnitRenderActionFlags) {
    auto unit = static_cast<AudioUnit>(const_cast<void*>(w.context));
    if (w.acted++ == 0) {
        EXPECT_EQ(AudioUnitRemoveRenderNotify(unit, Watcher::proc, &w), noErr);
        EXPECT_EQ(AudioUnitAddRenderNotify(unit, Watcher::proc, target), noErr);
    }
}

AudioComponentPlugInInterface* effect_factory(const AudioComponentDescription* description) {
    return loom::au::factory<TestEffect>(description);
}

TEST(RenderNotify, AHostChangesTheListThroughThePlatformFromInside) {
    const AudioComponentDescription description{.componentType = kAudioUnitType_Effect,
                                                .componentSubType = 0x4E746679, // 'Ntfy'
                                                .componentManufacturer = TEST_DESCRIPTION.componentManufacturer,
                                                .componentFlags = 0,
                                                .componentFlagsMask = 0};
    static const AudioComponent component = AudioComponentRegister(&description, nullptr, 1, effect_factory);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    InputSource source;
    const AURenderCallbackStruct input{.inputProc = InputSource::proc, .inputProcRefCon = &source};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                                   sizeof input),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    NotifyLog log;
    Watcher a{.log = &log, .id = 1, .then = platform_remove_itself, .context = unit};
    Watcher b{.log = &log, .id = 2};
    target = &b;
    ASSERT_EQ(AudioUnitAddRenderNotify(unit, Watcher::proc, &a), noErr);
    HostBuffers buffers(2, 16);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(AudioUnitRender(unit, nullptr, nullptr, 0, 16, buffers.list()), noErr);
    // a's pre-render call, then b from the post-render pass of the first render on.
    ASSERT_EQ(log.count, 4u);
    const int order[] = {1, 2, 2, 2};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(log.calls[i].watcher, order[i]) << i;
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
}

} // namespace
