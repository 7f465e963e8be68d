#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::model {

// Names, stored texts and print forms of one enumeration, built once from the
// member list of its declaration so that they can never drift apart.
class EnumInfo final {
public:
    // `members` is the stringified member list ("a, b, c"); `storedTexts`, when
    // given, is a comma-separated list of the texts written to JSON, in the
    // same order (an empty piece is a valid text).
    EnumInfo(std::string_view enumName, std::string_view members, const char *storedTexts = nullptr);

    std::string_view enumName() const { return m_enumName; }
    std::size_t size() const { return m_names.size(); }
    const std::string &name(std::size_t index) const { return m_names[index]; }
    const std::string &text(std::size_t index) const { return m_texts[index]; }
    const QString &printForm(std::size_t index) const { return m_printForms[index]; }
    const QString &qtText(std::size_t index) const { return m_qtTexts[index]; }

    std::optional<std::size_t> indexOfText(std::string_view text) const;
    std::optional<std::size_t> indexOfName(std::string_view name) const;
    // "a, b, c": the texts a reader accepts, for its error messages.
    std::string supportedTexts() const;

private:
    std::string_view m_enumName;
    std::vector<std::string> m_names;
    std::vector<std::string> m_texts;
    std::vector<QString> m_printForms;
    std::vector<QString> m_qtTexts;
};

template <class E> struct EnumTraits;

template <class E>
concept ModelEnum = requires
{
    EnumTraits<E>::info();
};

template <ModelEnum E> const EnumInfo &enumInfo()
{
    return EnumTraits<E>::info();
}

template <ModelEnum E> const std::string &enumText(E value)
{
    return enumInfo<E>().text(std::size_t(value));
}

template <ModelEnum E> QString enumQtText(E value)
{
    return enumInfo<E>().qtText(std::size_t(value));
}

template <ModelEnum E> const std::string &enumName(E value)
{
    return enumInfo<E>().name(std::size_t(value));
}

// "GroupType.Selector"
template <ModelEnum E> const QString &enumPrint(E value)
{
    return enumInfo<E>().printForm(std::size_t(value));
}

template <ModelEnum E> std::optional<E> enumFromText(std::string_view text)
{
    const auto index = enumInfo<E>().indexOfText(text);
    return index ? std::optional<E>(E(*index)) : std::nullopt;
}

template <ModelEnum E> std::vector<E> enumValues()
{
    std::vector<E> out;
    for (std::size_t i = 0; i < enumInfo<E>().size(); ++i) {
        out.push_back(E(i));
    }
    return out;
}

} // namespace vantrel::model

// Declares an enumeration and its traits; the stored texts are the member
// names.
#define VANTREL_ENUM(Name, ...)                                                                              \
    enum class Name { __VA_ARGS__ };                                                                         \
    template <> struct EnumTraits<Name> {                                                                    \
        static const EnumInfo &info()                                                                        \
        {                                                                                                    \
            static const EnumInfo instance(#Name, #__VA_ARGS__);                                             \
            return instance;                                                                                 \
        }                                                                                                    \
    };

// Same, with stored texts of their own ("normal,fake-ip,redir-host,hosts").
#define VANTREL_ENUM_TEXTS(Name, Texts, ...)                                                                 \
    enum class Name { __VA_ARGS__ };                                                                         \
    template <> struct EnumTraits<Name> {                                                                    \
        static const EnumInfo &info()                                                                        \
        {                                                                                                    \
            static const EnumInfo instance(#Name, #__VA_ARGS__, Texts);                                      \
            return instance;                                                                                 \
        }                                                                                                    \
    };
