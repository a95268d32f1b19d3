// The single-instance guard's protocol, shared by every platform: the
// second-launch message, and how the running instance takes a later launch.
// The platform supplies the lock and the transport.

#include "platform/single_instance.hpp"

#include <algorithm>
#include <thread>

namespace bramolet::platform {

namespace {

constexpr char field_end = '\0';
// Between two looks for the running instance's listener: short beside the
// wait itself, and long enough that many launches looking together cost the
// system nothing.
constexpr std::chrono::milliseconds between_looks{20};
// More fields than any launch could have: a header above it is garbage.
constexpr std::size_t most_fields = max_launch_message_size / 2;
// Its digits and zero byte fit in this many bytes; more without a zero is garbage.
constexpr std::size_t longest_header = 24;

bool carries(std::string_view field) {
    return field.find(field_end) == std::string_view::npos;
}

struct Header {
    std::size_t fields = 0;
    std::size_t size = 0; // of the header, its zero included
};

// The leading count of fields: decimal digits, no leading zero, then a zero
// byte. nullopt: not a header; a zero size: not all there yet.
std::optional<Header> header_of(std::string_view bytes) {
    Header header;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c == field_end) {
            if (at == 0 || header.fields < 2) return std::nullopt;
            header.size = at + 1;
            return header;
        }
        if (c < '0' || c > '9' || (at == 0 && c == '0')) return std::nullopt;
        header.fields = header.fields * 10 + static_cast<std::size_t>(c - '0');
        if (header.fields > most_fields) return std::nullopt;
    }
    return Header{};
}

} // namespace

std::string encode_launch_message(std::string_view cwd, const std::vector<std::string> &args) {
    std::string fields(carries(cwd) ? cwd : std::string_view{});
    fields += field_end;
    std::size_t count = 1;
    for (const auto &arg : args) {
        if (!carries(arg)) continue;
        fields += arg;
        fields += field_end;
        ++count;
    }
    return std::to_string(count) + field_end + fields;
}

std::optional<std::size_t> launch_message_extent(std::string_view received) {
    const auto header = header_of(received.substr(0, std::min(received.size(), longest_header)));
    if (!header) return std::nullopt;
    if (header->size == 0) return received.size() < longest_header ? std::optional<std::size_t>(0) : std::nullopt;
    std::size_t at = header->size;
    for (std::size_t field = 0; field < header->fields; ++field) {
        const std::size_t end = received.find(field_end, at);
        if (end == std::string_view::npos) return 0;
        at = end + 1;
    }
    return at;
}

std::optional<LaunchMessage> decode_launch_message(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > max_launch_message_size) return std::nullopt;
    const auto extent = launch_message_extent(bytes);
    if (!extent || *extent != bytes.size()) return std::nullopt;
    const std::size_t start = header_of(bytes)->size;
    std::vector<std::string> fields;
    for (std::size_t at = start; at < bytes.size();) {
        const std::size_t end = bytes.find(field_end, at);
        fields.emplace_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    LaunchMessage message{std::move(fields.front()), {}};
    message.args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
    return message;
}

bool Handover::decide(State to) {
    std::lock_guard lock(mutex_);
    if (state_ != State::open) return false;
    state_ = to;
    decided_.notify_all();
    return true;
}

bool Handover::take() {
    return decide(State::taken);
}

void Handover::refuse() {
    (void)decide(State::dropped);
}

bool Handover::wait_for_answer(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    decided_.wait_for(lock, patience, [&] { return state_ != State::open; });
    // Out of time: whoever decides first decides, and this side gives up.
    if (state_ == State::open) state_ = State::dropped;
    return state_ == State::taken;
}

// Every later launch comes through here from the listener's thread, and
// waits there for the UI thread's answer. Until the event loop exists, the
// launches wait in a queue; once the guard is let go, none is taken.
struct SingleInstance::Reception {
    App app;
    Callback callback;
    std::chrono::milliseconds patience;

    std::mutex mutex;
    bool loop_ready = false;
    bool closed = false;
    std::vector<std::pair<LaunchMessage, std::shared_ptr<Handover>>> early;
    std::vector<std::weak_ptr<Handover>> waiting;

    bool receive(LaunchMessage message) {
        auto handover = std::make_shared<Handover>();
        bool queued = false;
        {
            std::lock_guard lock(mutex);
            if (closed) return false;
            std::erase_if(waiting, [](const auto &w) { return w.expired(); });
            waiting.push_back(handover);
            if (!loop_ready) {
                early.emplace_back(std::move(message), handover);
                queued = true;
            }
        }
        if (!queued) take_on_ui_thread(std::move(message), handover);
        return handover->wait_for_answer(patience);
    }

    // A later launch is taken on the UI thread, where its callback runs: a
    // program already on its way out, or one whose loop has stopped turning,
    // never takes it, and the launch then runs on its own instead of ending
    // with its files dropped.
    void take_on_ui_thread(LaunchMessage message, std::shared_ptr<Handover> handover) const {
        app.post(
            [app = app, callback = callback, message = std::move(message), handover = std::move(handover)]() mutable {
                if (app.exiting() || !handover->take()) {
                    handover->refuse();
                    return;
                }
                if (callback) callback(app, std::move(message.args), std::move(message.cwd));
            });
    }

    void open_to_loop() {
        std::vector<std::pair<LaunchMessage, std::shared_ptr<Handover>>> queued;
        {
            std::lock_guard lock(mutex);
            loop_ready = true;
            queued.swap(early);
        }
        for (auto &[message, handover] : queued)
            take_on_ui_thread(std::move(message), std::move(handover));
    }

    void close() {
        std::vector<std::weak_ptr<Handover>> left;
        {
            std::lock_guard lock(mutex);
            closed = true;
            early.clear();
            left.swap(waiting);
        }
        for (auto &handover : left)
            if (auto open = handover.lock()) open->refuse();
    }
};

SingleInstance::SingleInstance(LaunchInfo launch, Callback callback, std::chrono::milliseconds patience,
                               std::chrono::milliseconds wait_for_listener)
    : launch_(std::move(launch)), callback_(std::move(callback)), patience_(patience),
      wait_for_listener_(wait_for_listener) {}

SingleInstance::~SingleInstance() {
    if (reception_) reception_->close();
}

Result<BuildStep> SingleInstance::on_prepare(App &app) {
    prepared_ = true;
    const std::string &identifier = app.config().identifier;
    // Listening starts with the lock, before the toolkit: a launch that
    // comes meanwhile waits for the loop rather than run on its own.
    auto reception = std::make_shared<Reception>(app, callback_, patience_);
    const LaunchHandler handler = [reception](LaunchMessage message) { return reception->receive(std::move(message)); };
    // Launches started together (several files opened at once) find the
    // lock taken a moment before its holder listens: each looks again
    // until the listener is there, rather than run as one more instance.
    const auto deadline = std::chrono::steady_clock::now() + wait_for_listener_;
    for (;;) {
        auto lock = take_instance_lock(identifier, handler);
        // Without a usable lock there is no guard: this launch simply runs
        // on its own, as when the running instance cannot be reached.
        if (!lock) return BuildStep::Continue;
        // Free at last (the holder ended or died meanwhile): this launch is
        // the first instance.
        if (*lock) {
            reception_ = std::move(reception);
            lock_ = std::move(**lock);
            return BuildStep::Continue;
        }
        auto listener = reach_listener(identifier);
        if (!listener) return BuildStep::Continue;
        // A listener that is there decides, whatever its answer: the message
        // is given once, and a refusal comes from an instance on its way out.
        if (*listener) {
            const bool handed_over =
                (**listener)->hand_over(encode_launch_message(launch_.cwd, launch_.args)).has_value();
            return handed_over ? BuildStep::EndProcess : BuildStep::Continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return BuildStep::Continue;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(between_looks, deadline - now));
    }
}

Result<BuildStep> SingleInstance::on_build(App &app) {
    if (!prepared_) {
        auto step = on_prepare(app);
        if (!step || *step == BuildStep::EndProcess) return step;
    }
    if (reception_) reception_->open_to_loop();
    return BuildStep::Continue;
}

void SingleInstance::on_exit(App &app) {
    (void)app;
    // The launches still waiting go first, so that the listener is free to
    // stop; then the listener, and the lock last: while the lock is held
    // nobody else may listen in its place.
    if (reception_) reception_->close();
    lock_.reset();
}

} // namespace bramolet::platform
