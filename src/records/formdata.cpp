// The ten forms' design data, in catalogue order.
#include "formdata.h"

#include "store/catalogue.h"

#include <QtGlobal>
#include <array>

namespace {

// Nine forms stack their rows 320 apart from 60 and put a 5765 x 1300 grid under the last.
FormData stackedForm(const QString& recordSource, float clientHeight, const QStringList& columns,
                     const QString& deletePrompt)
{
    FormData f;
    f.recordSource = recordSource;
    f.clientWidth = 5745;
    // The height is the caller's figure, not derived from the columns: one more column moves the
    // grid down by 320, and the height passed in has to grow with it.
    f.clientHeight = clientHeight;
    f.fieldColumns = columns;
    // One top is added per column, which keeps fieldTops as long as fieldColumns. Four columns
    // give 60, 380, 700 and 1020.
    for (int i = 0; i < columns.size(); ++i)
        f.fieldTops.append(60 + 320 * i);
    f.gridLeft = 0;
    // The grid starts where one more row would have gone: with four columns at 60 + 320 * 4 =
    // 1340, so it ends at 2640 of a client height of 3315.
    f.gridTop = 60 + 320 * columns.size();
    f.gridWidth = 5765;
    f.gridHeight = 1300;
    f.deletePrompt = deletePrompt;
    return f;
}

// The hotel form has its own spacing and order: rows 327 apart, the name box second.
FormData hotelForm()
{
    FormData f;
    f.recordSource = QStringLiteral("select 编号,名称,电话,电子邮箱,房间数目,级别 from 酒店宾馆");
    f.clientWidth = 7260;
    f.clientHeight = 5220;
    // The order is that of the box indexes, not of the select: 名称 is second in the select but has
    // index 5 here.
    f.fieldColumns = {QStringLiteral("编号"), QStringLiteral("电话"), QStringLiteral("电子邮箱"),
                      QStringLiteral("房间数目"), QStringLiteral("级别"), QStringLiteral("名称")};
    // The screen row of each box, by index: box 1 (电话) goes to row 2, at 60 + 327 * 2 = 714, and
    // box 5 (名称) to row 1, at 387. Each row from 0 to 5 must occur once, with one entry per
    // column, or boxes would overlap or lack a top.
    const int rowOfIndex[] = {0, 2, 3, 4, 5, 1};
    for (int row : rowOfIndex)
        f.fieldTops.append(60 + 327 * row);
    f.gridLeft = 120;
    // A fixed figure that has to stay below the rows: the lowest box starts at 60 + 327 * 5 = 1695
    // and, with kTextHeight, ends at 1980.
    f.gridTop = 2040;
    f.gridWidth = 6720;
    f.gridHeight = 2505;
    f.deletePrompt = QStringLiteral("您确定删除 酒店名称为");
    // The stacked forms keep the default of true; this one alone turns it off.
    f.hasMoveComplete = false;
    return f;
}

// One form per category in catalogue order; a form too few or too many does not build.
std::array<FormData, kCategoryCount> buildForms()
{
    // The array's length is deduced from the entries. Writing the length out instead would let a
    // forgotten form become a default-constructed FormData without an error.
    auto forms = std::to_array<FormData>({
        hotelForm(),
        stackedForm(QStringLiteral("select 编号,企业名称,产品,电话,概况,类型,排污指标 from 企业工厂 "),
                    4275,
                    {QStringLiteral("编号"), QStringLiteral("产品"), QStringLiteral("电话"),
                     QStringLiteral("概况"), QStringLiteral("类型"), QStringLiteral("排污指标"),
                     QStringLiteral("企业名称")},
                    QStringLiteral("您确定删除 企业名称名称为")),
        stackedForm(
            QStringLiteral("select 编号,名称,包含景点,政府驻地,地区概况,面积,人口分布,人口总数 from 行政区 "),
            4605,
            {QStringLiteral("编号"), QStringLiteral("包含景点"), QStringLiteral("政府驻地"),
             QStringLiteral("地区概况"), QStringLiteral("面积"), QStringLiteral("名称"),
             QStringLiteral("人口分布"), QStringLiteral("人口总数")},
            QStringLiteral("您确定删除 行政区名称为")),
        stackedForm(QStringLiteral("select 编号,名称,电话,概况,学生总数,院系设置,占地面积,重点实验室,"
                                   "重点专业 from 学校"),
                    4920,
                    {QStringLiteral("编号"), QStringLiteral("电话"), QStringLiteral("概况"),
                     QStringLiteral("名称"), QStringLiteral("学生总数"), QStringLiteral("院系设置"),
                     QStringLiteral("占地面积"), QStringLiteral("重点实验室"),
                     QStringLiteral("重点专业")},
                    QStringLiteral("您确定删除 学校名称为")),
        stackedForm(QStringLiteral("select 编号,名称,电话,级别 from 医院 "), 3315,
                    {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("电话"),
                     QStringLiteral("级别")},
                    QStringLiteral("您确定删除医院名称为")),
        stackedForm(QStringLiteral("select 编号,名称,电话,营业时间 from 银行网点"), 3315,
                    {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("电话"),
                     QStringLiteral("营业时间")},
                    QStringLiteral("您确定删除 银行网点名称为")),
        stackedForm(QStringLiteral("select 编号,名称,电话,营业时间 from 邮政网点"), 3315,
                    {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("电话"),
                     QStringLiteral("营业时间")},
                    QStringLiteral("您确定删除 邮政网点名称为")),
        stackedForm(QStringLiteral("select 编号,小区名称,概况,入住人数,物业公司名称,住宅面积 from 住宅区 "),
                    3960,
                    {QStringLiteral("编号"), QStringLiteral("小区名称"), QStringLiteral("概况"),
                     QStringLiteral("入住人数"), QStringLiteral("物业公司名称"),
                     QStringLiteral("住宅面积")},
                    QStringLiteral("您确定删除 住宅区名称为")),
        stackedForm(QStringLiteral("select 编号,矿区名称,储量,概况,矿物类别,年产量 from 矿产资源"), 3960,
                    {QStringLiteral("编号"), QStringLiteral("储量"), QStringLiteral("概况"),
                     QStringLiteral("矿区名称"), QStringLiteral("矿物类别"),
                     QStringLiteral("年产量")},
                    QStringLiteral("您确定删除 矿产资源名称为")),
        stackedForm(QStringLiteral("select 编号,电话,名称,营业面积,营业时间 from 大型商场"), 3645,
                    {QStringLiteral("编号"), QStringLiteral("电话"), QStringLiteral("名称"),
                     QStringLiteral("营业面积"), QStringLiteral("营业时间")},
                    QStringLiteral("您确定删除 商场名称为")),
    });
    // This checks the count, not the order: two forms swapped would still build, and each category
    // would then get the other's select and layout.
    static_assert(std::tuple_size_v<decltype(forms)> == kCategoryCount, "a form for every category");
    return forms;
}

} // namespace

const FormData& RecordFormData(int categoryPosition)
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::array<FormData, kCategoryCount> forms = buildForms();
    Q_ASSERT(categoryPosition >= 0 && categoryPosition < int(forms.size()));
    // The assertion disappears in release builds, but at() still checks: a position of 10 throws
    // std::out_of_range, and so does -1, which converts to a huge unsigned index.
    return forms.at(categoryPosition);
}
