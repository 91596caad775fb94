/*
 * Keeps one secret per key behind two stores with the same three calls: a map in memory and the
 * desktop's Secret Service. The Secret Service calls all go through Impl::run, which starts an
 * asynchronous libsecret call, turns a private main loop until onCallFinished or a timer stops it,
 * and hands back the finished PendingCall or nullptr. The caller turns that result into a status
 * and deletes the call. An unanswered call sets hung, after which run returns nullptr without
 * contacting the service again.
 */
#include "platform/CredentialStore.h"

#include <libsecret/secret.h>

#include "common/Log.h"

namespace zelk {

// ---- In memory ---------------------------------------------------------------

CredentialStatus MemoryCredentialStore::store(const std::string& key, const std::string& secret) {
    if (!available_) return CredentialStatus::Unavailable;
    entries_[key] = secret;
    return CredentialStatus::Ok;
}

CredentialLookup MemoryCredentialStore::lookup(const std::string& key) {
    // The default CredentialLookup already carries Unavailable, so an absent store is not mistaken
    // for a missing key.
    if (!available_) return {};
    auto it = entries_.find(key);
    if (it == entries_.end()) return {CredentialStatus::NotFound, {}};
    return {CredentialStatus::Ok, it->second};
}

CredentialStatus MemoryCredentialStore::clear(const std::string& key) {
    if (!available_) return CredentialStatus::Unavailable;
    // erase returns the number of entries removed, 0 or 1 in a map, which separates NotFound from
    // Ok.
    return entries_.erase(key) ? CredentialStatus::Ok : CredentialStatus::NotFound;
}

// ---- Secret Service ------------------------------------------------------------

namespace {

const SecretSchema* zelkSchema() {
    // Static, so the pointer stays valid while an asynchronous call is still using it. The entry
    // with the nullptr name ends the attribute list.
    static const SecretSchema schema = {
        "org.zelk.Client",
        SECRET_SCHEMA_NONE,
        {{"member", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &schema;
}

enum class CallKind { Store, Lookup, Clear };

// One asynchronous libsecret call. When the waiter gives up before the reply,
// it marks the call abandoned and the late callback frees it.
struct PendingCall {
    // kind selects the matching finish function, because one callback serves all three operations.
    // ok is filled by Store and Clear, value by Lookup.
    CallKind kind;
    GMainLoop* loop = nullptr;
    bool finished = false;
    bool abandoned = false;
    gboolean ok = FALSE;
    gchar* value = nullptr;
    GError* error = nullptr;

    explicit PendingCall(CallKind k) : kind(k) {}
    ~PendingCall() {
        // The password came from libsecret, so it goes back through libsecret's own free function,
        // which wipes it first.
        if (value) secret_password_free(value);
        if (error) g_error_free(error);
    }
};

void onCallFinished(GObject*, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    switch (call->kind) {
        case CallKind::Store: call->ok = secret_password_store_finish(result, &call->error); break;
        case CallKind::Lookup: call->value = secret_password_lookup_finish(result, &call->error); break;
        case CallKind::Clear: call->ok = secret_password_clear_finish(result, &call->error); break;
    }
    // finished is set before the loop is stopped, since waitFor and run read it to tell a reply
    // from an expired timer.
    call->finished = true;
    // An abandoned call has no loop any more (run has already released it), so this must return
    // before the quit below.
    if (call->abandoned) {
        delete call;
        return;
    }
    g_main_loop_quit(call->loop);
}

gboolean onWaitOver(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

struct SecretServiceStore::Impl {
    GMainContext* context = g_main_context_new();
    std::chrono::milliseconds timeout;
    bool hung = false;  // a call timed out: treat the store as absent from now on

    explicit Impl(std::chrono::milliseconds t) : timeout(t) {}
    ~Impl() { g_main_context_unref(context); }

    void waitFor(PendingCall& call, std::chrono::milliseconds limit) {
        // A reply that is already in would never quit the loop again, so running it would only
        // wait for the timer.
        if (call.finished) return;
        GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
        g_source_set_callback(timer, onWaitOver, call.loop, nullptr);
        g_source_attach(timer, context);
        g_main_loop_run(call.loop);
        // After an early reply the timer is still attached. Left there, it could later stop the
        // next wait or touch a released loop. Destroying a source that has already fired does no
        // harm.
        g_source_destroy(timer);
        g_source_unref(timer);
    }

    // Starts the call on the private context and waits for it at most the
    // time-out; a late call is cancelled and given a short grace to report.
    // Returns the finished call, or nullptr when the store did not answer.
    template <typename Start>
    PendingCall* run(CallKind kind, Start start) {
        if (hung) return nullptr;
        auto* call = new PendingCall(kind);
        // GLib delivers an asynchronous reply to the context that was thread-default when the call
        // started, so the push must come before start and be undone on the same thread.
        g_main_context_push_thread_default(context);
        call->loop = g_main_loop_new(context, FALSE);
        GCancellable* cancel = g_cancellable_new();
        start(cancel, call);
        waitFor(*call, timeout);
        if (!call->finished) {
            g_cancellable_cancel(cancel);
            waitFor(*call, std::chrono::milliseconds(500));
        }
        // A reply that arrives during the grace period still counts if it succeeded; only silence
        // or a "cancelled" error is a time-out. With the default of 5 s, the longest wait is about
        // 5.5 s.
        bool timedOut = !call->finished || g_error_matches(call->error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_main_loop_unref(call->loop);
        call->loop = nullptr;
        g_object_unref(cancel);
        g_main_context_pop_thread_default(context);
        if (!call->finished) {
            call->abandoned = true;  // the callback frees it if it ever comes
            call = nullptr;
        }
        if (timedOut) {
            hung = true;
            logWarning("credential store: no answer within ", timeout.count(), " ms; not using it");
            // call is nullptr here if it was abandoned, which delete accepts; otherwise it is the
            // cancelled call, which run still owns.
            delete call;
            return nullptr;
        }
        // Any other error fails this call alone: hung stays false, so the next call tries the
        // service again.
        if (call->error) {
            logInfo("credential store unavailable: ", call->error->message);
            delete call;
            return nullptr;
        }
        return call;
    }
};

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds timeout) : impl_(std::make_unique<Impl>(timeout)) {}

SecretServiceStore::~SecretServiceStore() = default;

CredentialStatus SecretServiceStore::store(const std::string& key, const std::string& secret) {
    PendingCall* call = impl_->run(CallKind::Store, [&](GCancellable* cancel, PendingCall* c) {
        secret_password_store(zelkSchema(), SECRET_COLLECTION_DEFAULT, "zelk client: saved sign-in", secret.c_str(),
                              cancel, onCallFinished, c, "member", key.c_str(), nullptr);
    });
    if (!call) return CredentialStatus::Unavailable;
    CredentialStatus status = call->ok ? CredentialStatus::Ok : CredentialStatus::Unavailable;
    delete call;
    return status;
}

CredentialLookup SecretServiceStore::lookup(const std::string& key) {
    PendingCall* call = impl_->run(CallKind::Lookup, [&](GCancellable* cancel, PendingCall* c) {
        secret_password_lookup(zelkSchema(), cancel, onCallFinished, c, "member", key.c_str(), nullptr);
    });
    if (!call) return {};
    CredentialLookup result;
    // No value and no error means the service answered but has no such item; run has already
    // filtered the errors out.
    if (call->value) {
        // The secret is copied into the std::string here, before delete call frees libsecret's
        // copy.
        result = {CredentialStatus::Ok, call->value};
    } else {
        result.status = CredentialStatus::NotFound;
    }
    delete call;
    return result;
}

CredentialStatus SecretServiceStore::clear(const std::string& key) {
    PendingCall* call = impl_->run(CallKind::Clear, [&](GCancellable* cancel, PendingCall* c) {
        secret_password_clear(zelkSchema(), cancel, onCallFinished, c, "member", key.c_str(), nullptr);
    });
    if (!call) return CredentialStatus::Unavailable;
    // Errors never reach this point, so a false ok means that nothing matched the key.
    CredentialStatus status = call->ok ? CredentialStatus::Ok : CredentialStatus::NotFound;
    delete call;
    return status;
}

}  // namespace zelk
