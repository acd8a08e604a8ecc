/*
 * Builds the fixed list of built-in bill categories once and answers lookups over it. makeList
 * assembles every entry through builtIn, and the function-local static in all() keeps that list
 * for the life of the program. byId and fallbackFor both scan it linearly. Expense entries take
 * sortOrder 1 to 25 and income entries 1 to 5, while the entries with ids -32/-31 take 99 and the
 * settings entries 100 in each kind. Those four therefore stay last when a kind is sorted by
 * sortOrder.
 */
#include "domain/accounting/built_in_categories.h"

namespace tarnu {

namespace {

// Copies every argument into the entry. createdAt is set to 0 for all built-ins.
BillCategory builtIn(qint64 id, const QString &name, const QString &icon, bool isExpense, qint64 sortOrder)
{
    BillCategory category;
    category.id = id;
    category.name = name;
    category.icon = icon;
    category.isExpense = isExpense;
    category.sortOrder = sortOrder;
    category.createdAt = 0;
    return category;
}

// Ids run -1 to -32 by kind, plus -98 and -99 for the settings entries. Every id is unique across
// both kinds, which byId needs because it returns the first match.
QList<BillCategory> makeList()
{
    // Named booleans make each row's kind readable instead of a bare true or false.
    constexpr bool expense = true;
    constexpr bool income = false;
    // Icons that need a variation selector or joiners are spelled as escapes so the
    // exact code points stay visible.
    return {
        builtIn(-1, QStringLiteral("餐饮美食"), QStringLiteral("\U0001F37D\uFE0F"), expense, 1),
        builtIn(-2, QStringLiteral("服饰装扮"), QStringLiteral("\U0001F454"), expense, 2),
        builtIn(-3, QStringLiteral("日用百货"), QStringLiteral("\U0001F6D2"), expense, 3),
        builtIn(-4, QStringLiteral("家居家装"), QStringLiteral("\U0001F6CB\uFE0F"), expense, 4),
        builtIn(-5, QStringLiteral("数码电器"), QStringLiteral("\U0001F4F1"), expense, 5),
        builtIn(-6, QStringLiteral("运动户外"), QStringLiteral("\u26BD"), expense, 6),
        builtIn(-7, QStringLiteral("美容美发"), QStringLiteral("\U0001F484"), expense, 7),
        builtIn(-8, QStringLiteral("母婴亲子"), QStringLiteral("\U0001F37C"), expense, 8),
        builtIn(-9, QStringLiteral("宠物"), QStringLiteral("\U0001F436"), expense, 9),
        builtIn(-10, QStringLiteral("交通出行"), QStringLiteral("\U0001F697"), expense, 10),
        builtIn(-11, QStringLiteral("爱车养车"), QStringLiteral("\U0001F699"), expense, 11),
        builtIn(-12, QStringLiteral("住房物业"), QStringLiteral("\U0001F3E0"), expense, 12),
        builtIn(-13, QStringLiteral("酒店旅游"), QStringLiteral("\U0001F3E8"), expense, 13),
        builtIn(-14, QStringLiteral("文化休闲"), QStringLiteral("\U0001F3AC"), expense, 14),
        builtIn(-15, QStringLiteral("教育培训"), QStringLiteral("\U0001F4DA"), expense, 15),
        builtIn(-16, QStringLiteral("医疗健康"), QStringLiteral("\U0001F3E5"), expense, 16),
        builtIn(-17, QStringLiteral("生活服务"), QStringLiteral("\U0001F527"), expense, 17),
        builtIn(-18, QStringLiteral("公共服务"), QStringLiteral("\U0001F3DB\uFE0F"), expense, 18),
        builtIn(-19, QStringLiteral("商业服务"), QStringLiteral("\U0001F4BC"), expense, 19),
        builtIn(-20, QStringLiteral("公益捐赠"), QStringLiteral("\u2764\uFE0F"), expense, 20),
        builtIn(-21, QStringLiteral("互助保障"), QStringLiteral("\U0001F91D"), expense, 21),
        builtIn(-22, QStringLiteral("投资理财"), QStringLiteral("\U0001F4C8"), expense, 22),
        builtIn(-23, QStringLiteral("保险"), QStringLiteral("\U0001F6E1\uFE0F"), expense, 23),
        builtIn(-24, QStringLiteral("信用借还"), QStringLiteral("\U0001F4B3"), expense, 24),
        builtIn(-25, QStringLiteral("充值缴费"), QStringLiteral("\u26A1"), expense, 25),
        builtIn(-26, QStringLiteral("收入"), QStringLiteral("\U0001F4B0"), income, 1),
        builtIn(-27, QStringLiteral("转账红包"), QStringLiteral("\U0001F9E7"), income, 2),
        builtIn(-28, QStringLiteral("亲友代付"), QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), income,
                3),
        builtIn(-29, QStringLiteral("账户存取"), QStringLiteral("\U0001F3E6"), income, 4),
        builtIn(-30, QStringLiteral("退款"), QStringLiteral("\u21A9\uFE0F"), income, 5),
        builtIn(-31, QStringLiteral("其他"), QStringLiteral("\U0001F4DD"), income, 99),
        builtIn(-98, BuiltInCategories::settingsName, QStringLiteral("\u2699\uFE0F"), income, 100),
        builtIn(-32, QStringLiteral("其他"), QStringLiteral("\U0001F4DD"), expense, 99),
        builtIn(-99, BuiltInCategories::settingsName, QStringLiteral("\u2699\uFE0F"), expense, 100),
    };
}

} // namespace

const QList<BillCategory> &BuiltInCategories::all()
{
    // Initialised on the first call, which the language guarantees happens once even with
    // concurrent callers. Every later call returns a reference to the same list.
    static const QList<BillCategory> list = makeList();
    return list;
}

// Linear scan over 34 entries. For example, byId(-26) returns the first income entry, while
// byId(0) or any positive id returns nullopt.
std::optional<BillCategory> BuiltInCategories::byId(qint64 id)
{
    for (const BillCategory &category : all()) {
        if (category.id == id)
            return category;
    }
    return std::nullopt;
}

BillCategory BuiltInCategories::fallbackFor(bool isExpense)
{
    // Looks up -32 for expense or -31 for income and also checks that entry's kind, so an id of
    // the wrong kind would fall through to the scan. For example, fallbackFor(false) yields the
    // entry with id -31.
    if (const auto other = byId(isExpense ? otherExpenseId : otherIncomeId); other && other->isExpense == isExpense)
        return *other;
    // Otherwise returns the first entry of the kind in list order: id -1 for expense, -26 for
    // income.
    for (const BillCategory &category : all()) {
        if (category.isExpense == isExpense)
            return category;
    }
    // The list always holds both kinds; this keeps the function total.
    return all().first();
}

} // namespace tarnu
