/*
 * Finds a category's icon glyph by a linear, exact, case-sensitive search of a fixed table of
 * built-in category names; any name not in the table gets the general default glyph. The matching
 * row is turned into a CategoryIconData that carries the shared icon font family, the glyph name
 * and the code point, so a caller can draw the icon either by its ligature name or by text().
 */
#include "core/utils/category_icons.h"

#include <array>

namespace tarnu {

namespace {

struct IconEntry
{
    // Compared against the caller's name after decoding from UTF-8, so the table can hold the
    // names as plain string literals.
    const char *categoryName; // UTF-8
    const char *glyphName;
    // A code point in the icon font; text() turns it into the character to draw.
    uint codePoint;
    bool matchTextDirection;
};

// Code points are those of the Material Icons font we ship with.
constexpr std::array<IconEntry, 31> iconTable{{
    {"餐饮美食", "restaurant", 0xE56C, false},
    {"服饰装扮", "checkroom", 0xF19E, false},
    {"日用百货", "shopping_bag", 0xF1CC, false},
    {"家居家装", "chair", 0xEFED, false},
    {"数码电器", "devices", 0xE1B1, false},
    {"运动户外", "sports_soccer", 0xEA2F, false},
    {"美容美发", "face_retouching_natural", 0xEF4E, false},
    {"母婴亲子", "child_care", 0xEB41, false},
    {"宠物", "pets", 0xE91D, false},
    {"交通出行", "directions_bus", 0xE530, false},
    {"爱车养车", "directions_car", 0xE531, false},
    {"住房物业", "home", 0xE88A, false},
    {"酒店旅游", "hotel", 0xE53A, false},
    {"文化休闲", "movie", 0xE02C, false},
    {"教育培训", "school", 0xE80C, false},
    {"医疗健康", "local_hospital", 0xE548, false},
    {"生活服务", "build", 0xE869, false},
    {"公共服务", "account_balance", 0xE84F, false},
    {"商业服务", "business_center", 0xEB3F, false},
    {"公益捐赠", "volunteer_activism", 0xEA70, false},
    {"互助保障", "handshake", 0xEBCB, false},
    {"投资理财", "trending_up", 0xE8E5, true},
    {"保险", "shield", 0xE9E0, false},
    {"信用借还", "credit_card", 0xE870, false},
    {"充值缴费", "bolt", 0xEA0B, false},
    {"收入", "savings", 0xE2EB, false},
    {"转账红包", "card_giftcard", 0xE8F6, false},
    {"亲友代付", "group", 0xE7EF, false},
    {"账户存取", "account_balance_wallet", 0xE850, false},
    {"退款", "replay", 0xE042, false},
    {"其他", "keyboard_control", 0xE5D3, false},
}};

// Used for every name without a table row; its empty category name is never compared against
// anything.
constexpr IconEntry defaultIcon{"", "category", 0xE574, false};

CategoryIconData toData(const IconEntry &entry)
{
    // fromLatin1 is enough because every glyph name in the table is ASCII.
    return {categoryIconFontFamily, QString::fromLatin1(entry.glyphName), entry.codePoint, entry.matchTextDirection};
}

} // namespace

QString CategoryIconData::text() const
{
    // Widened to char32_t so fromUcs4 can take it; a code point above U+FFFF would come back as a
    // surrogate pair, two code units.
    const char32_t character = codePoint;
    return QString::fromUcs4(&character, 1);
}

CategoryIconData getCategoryIconData(const QString &name)
{
    // The first matching row wins; with 31 rows, each lookup decodes up to 31 names.
    for (const auto &entry : iconTable) {
        if (name == QString::fromUtf8(entry.categoryName))
            return toData(entry);
    }
    return toData(defaultIcon);
}

} // namespace tarnu
