/*
 * Runs a user's override script in a fresh QuickJS engine and returns the configuration its main
 * function gives back. The configuration goes in as a JSON literal inside the program text and
 * comes out through JSON again, so no engine value leaves evaluateOverrideScript. Limits on
 * memory, stack and time are set before the script runs, and each failure becomes a ScriptError.
 */
#include "ScriptEngine.h"

#include "runtime/builder/QuickJsValues.h"

#include <quickjs.h>

#include <memory>
#include <string>

namespace vantrel::runtime {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

struct Deadline {
    Clock::time_point at;
    bool hit = false;
};

// The engine calls this now and then while script code runs; a non-zero result stops the script.
// The flag lets limitError tell a timeout from other exceptions.
int interruptWhenLate(JSRuntime *, void *opaque)
{
    auto *deadline = static_cast<Deadline *>(opaque);
    if (Clock::now() >= deadline->at) {
        deadline->hit = true;
        return 1;
    }
    return 0;
}

struct RuntimeDeleter {
    void operator()(JSRuntime *rt) const { JS_FreeRuntime(rt); }
};
struct ContextDeleter {
    void operator()(JSContext *ctx) const { JS_FreeContext(ctx); }
};

// Owns a value of the context and frees it on every path.
class Value {
public:
    Value(JSContext *ctx, JSValue v)
        : m_ctx(ctx)
        , m_v(v)
    {
    }
    ~Value() { JS_FreeValue(m_ctx, m_v); }
    Value(const Value &) = delete;
    Value &operator=(const Value &) = delete;
    JSValue get() const { return m_v; }

private:
    JSContext *m_ctx;
    JSValue m_v;
};

// Gives empty text when the conversion fails, which limitError takes as a sign of the memory
// limit.
std::string toText(JSContext *ctx, JSValueConst v)
{
    const char *text = JS_ToCString(ctx, v);
    std::string out = text ? text : "";
    JS_FreeCString(ctx, text);
    return out;
}

std::string exceptionText(JSContext *ctx)
{
    // What the failed script still held goes first, so that the text can be formed.
    JS_RunGC(JS_GetRuntime(ctx));
    Value exc(ctx, JS_GetException(ctx));
    return toText(ctx, exc.get());
}

std::string typeName(JSContext *ctx, JSValueConst v)
{
    if (JS_IsNull(v)) {
        return "Null";
    }
    if (JS_IsUndefined(v)) {
        return "Undefined";
    }
    if (JS_IsString(v)) {
        return "String";
    }
    if (JS_IsBool(v)) {
        return "Boolean";
    }
    if (JS_IsNumber(v)) {
        return "Number";
    }
    // Arrays and functions are objects too, so they must be tested before the object branch.
    if (JS_IsArray(ctx, v)) {
        return "Array";
    }
    if (JS_IsFunction(ctx, v)) {
        return "Function";
    }
    if (JS_IsObject(v)) {
        Value ctor(ctx, JS_GetPropertyStr(ctx, v, "constructor"));
        if (JS_IsObject(ctor.get())) {
            Value name(ctx, JS_GetPropertyStr(ctx, ctor.get(), "name"));
            if (JS_IsString(name.get())) {
                return toText(ctx, name.get());
            }
        }
        return "Object";
    }
    return "Unknown";
}

bool isPlainObject(JSContext *ctx, JSValueConst v)
{
    if (!JS_IsObject(v) || JS_IsArray(ctx, v) || JS_IsFunction(ctx, v)) {
        return false;
    }
    // The constructor's name sorts out other objects: an async main returns a Promise, which is
    // refused under that name.
    const std::string name = typeName(ctx, v);
    return name == "Object";
}

} // namespace

Json evaluateOverrideScript(const QString &script, Json config, const ScriptLimits &limits)
{
    // Lets a script add to proxy-providers without first checking that it exists.
    if (!config.contains("proxy-providers")) {
        config["proxy-providers"] = Json::object();
    }
    // The call to main is the last expression, so its value becomes the result of JS_Eval. The
    // line break before it keeps a closing // comment in the script from swallowing the call.
    const std::string program
        = "        " + script.toStdString() + "\n        main(" + config.dump() + ")\n      ";
    config = Json(); // the program holds its own copy now

    std::unique_ptr<JSRuntime, RuntimeDeleter> rt(JS_NewRuntime());
    if (!rt) {
        throw ScriptError("Cannot start the script engine");
    }
    JS_SetMemoryLimit(rt.get(), limits.memoryBytes);
    JS_SetMaxStackSize(rt.get(), limits.stackBytes);
    Deadline deadline {Clock::now() + limits.timeLimit};
    JS_SetInterruptHandler(rt.get(), &interruptWhenLate, &deadline);
    // Declared after the runtime and before every Value, so destruction in reverse order frees the
    // values, then the context, then the runtime.
    std::unique_ptr<JSContext, ContextDeleter> ctx(JS_NewContext(rt.get()));
    if (!ctx) {
        throw ScriptError("Cannot start the script engine");
    }
    JSContext *c = ctx.get();
    const auto limitError = [&](const std::string &text) {
        if (deadline.hit) {
            return ScriptError("The override script ran longer than "
                + std::to_string(limits.timeLimit.count()) + " ms and was stopped");
        }
        // At the memory limit even the exception's text may not be formed.
        if (text.empty() || text.find("out of memory") != std::string::npos) {
            return ScriptError("The override script used more than "
                + std::to_string(limits.memoryBytes / (1024 * 1024)) + " MB and was stopped");
        }
        return ScriptError(text);
    };

    Value result(c, JS_Eval(c, program.c_str(), program.size(), "<override>", JS_EVAL_TYPE_GLOBAL));
    if (JS_IsException(result.get())) {
        throw limitError(exceptionText(c));
    }
    if (!isPlainObject(c, result.get())) {
        throw ScriptError("Invalid map payload type: " + typeName(c, result.get()));
    }
    // This can still run script code, such as a toJSON method, so the time limit also covers it. A
    // cyclic result throws here.
    Value json(c, JS_JSONStringify(c, result.get(), jsUndefined, jsUndefined));
    if (JS_IsException(json.get())) {
        throw limitError(exceptionText(c));
    }
    // Parsing without exceptions gives a discarded value for bad text, which the object check
    // below turns into a ScriptError.
    Json out = Json::parse(toText(c, json.get()), nullptr, false);
    if (!out.is_object()) {
        throw ScriptError("Invalid map payload type: " + std::string(out.type_name()));
    }
    return out;
}

} // namespace vantrel::runtime
