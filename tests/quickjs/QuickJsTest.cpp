// The engine as the override scripts will use it: evaluate a script, call its
// main with a JSON configuration, read the result back, and stop a runaway.
#include <gtest/gtest.h>

#include "runtime/builder/QuickJsValues.h"

#include <quickjs.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Ties the C API's free call to unique_ptr, so a test that stops at a failed ASSERT still releases
// its engine.
struct RuntimeDeleter {
    void operator()(JSRuntime *rt) const { JS_FreeRuntime(rt); }
};
struct ContextDeleter {
    void operator()(JSContext *ctx) const { JS_FreeContext(ctx); }
};

// GoogleTest builds a new fixture object for each test, so a main defined by one script or an
// interrupt handler set by one test never reaches another.
class QuickJsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_rt.reset(JS_NewRuntime());
        ASSERT_TRUE(m_rt);
        // Set before the context is created, so the context's own built-ins also count towards the
        // 64 MiB.
        JS_SetMemoryLimit(m_rt.get(), 64 * 1024 * 1024);
        JS_SetMaxStackSize(m_rt.get(), 1024 * 1024);
        m_ctx.reset(JS_NewContext(m_rt.get()));
        ASSERT_TRUE(m_ctx);
    }

    JSContext *ctx() const { return m_ctx.get(); }

    std::string exceptionText()
    {
        // Taking the exception also clears it from the context, so this works once per failure and
        // the caller then owns the value.
        JSValue exc = JS_GetException(ctx());
        const char *text = JS_ToCString(ctx(), exc);
        std::string out = text ? text : "";
        JS_FreeCString(ctx(), text);
        JS_FreeValue(ctx(), exc);
        return out;
    }

    // On false the exception stays pending, which is what lets a caller append exceptionText() to
    // the failed assertion.
    bool eval(const std::string &source)
    {
        JSValue v = JS_Eval(ctx(), source.c_str(), source.size(), "<script>", JS_EVAL_TYPE_GLOBAL);
        const bool ok = !JS_IsException(v);
        JS_FreeValue(ctx(), v);
        return ok;
    }

    // Calls the global main with the parsed JSON and stringifies its result.
    std::string callMain(const std::string &json)
    {
        JSValue global = JS_GetGlobalObject(ctx());
        JSValue fn = JS_GetPropertyStr(ctx(), global, "main");
        JSValue arg = JS_ParseJSON(ctx(), json.c_str(), json.size(), "<config>");
        // JS_Call only borrows fn and arg, so both are still freed below, whether or not the call
        // threw.
        JSValue result = JS_Call(ctx(), fn, vantrel::runtime::jsUndefined, 1, &arg);
        std::string out;
        if (JS_IsException(result)) {
            out = "exception: " + exceptionText();
        } else {
            JSValue text = JS_JSONStringify(
                ctx(), result, vantrel::runtime::jsUndefined, vantrel::runtime::jsUndefined);
            const char *s = JS_ToCString(ctx(), text);
            out = s ? s : "";
            JS_FreeCString(ctx(), s);
            JS_FreeValue(ctx(), text);
        }
        JS_FreeValue(ctx(), result);
        JS_FreeValue(ctx(), arg);
        JS_FreeValue(ctx(), fn);
        JS_FreeValue(ctx(), global);
        return out;
    }

    // Members are destroyed in reverse order, so the context goes before the runtime it belongs
    // to; swapping these two lines would free the runtime first.
    std::unique_ptr<JSRuntime, RuntimeDeleter> m_rt;
    std::unique_ptr<JSContext, ContextDeleter> m_ctx;
};

TEST_F(QuickJsTest, MainChangesTheConfigurationAndTheResultReadsBack)
{
    // 2n ** 64n is beyond what a double holds exactly with its neighbours, and JSON cannot
    // serialize a BigInt, hence toString().
    ASSERT_TRUE(eval(R"(
        function main(config) {
            config["mixed-port"] = config["mixed-port"] + 1;
            config.rules.unshift("DOMAIN,example.com,DIRECT");
            config.big = (2n ** 64n).toString();
            return config;
        })"))
        << exceptionText();
    const std::string out = callMain(R"({"mixed-port":7890,"rules":["MATCH,Proxy"]})");
    // The comparison is textual, so key order matters: existing keys keep their places and the
    // newly added big comes last.
    EXPECT_EQ(out,
        R"({"mixed-port":7891,"rules":["DOMAIN,example.com,DIRECT","MATCH,Proxy"],)"
        R"("big":"18446744073709551616"})");
}

TEST_F(QuickJsTest, ThrowingScriptReportsItsError)
{
    ASSERT_TRUE(eval("function main(c) { throw new Error('bad override'); }"));
    EXPECT_NE(callMain("{}").find("bad override"), std::string::npos);
}

TEST_F(QuickJsTest, InterruptHandlerStopsARunawayScriptWithinItsLimit)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is absolute and starts here, so evaluating the script spends the same 200 ms as
    // running main.
    struct Budget {
        Clock::time_point deadline;
    } budget {Clock::now() + std::chrono::milliseconds(200)};
    JS_SetInterruptHandler(
        m_rt.get(),
        [](JSRuntime *, void *opaque) -> int {
            // A nonzero return makes the engine abort the running script with an "interrupted"
            // error, which callMain returns as text.
            return Clock::now() > static_cast<Budget *>(opaque)->deadline ? 1 : 0;
        },
        &budget);

    ASSERT_TRUE(eval("function main(c) { for (;;) {} }"));
    const auto started = Clock::now();
    const std::string out = callMain("{}");
    const auto took = Clock::now() - started;

    EXPECT_NE(out.find("interrupted"), std::string::npos) << out;
    EXPECT_LT(took, std::chrono::seconds(5));
}

} // namespace
