// What makes each of the ten record forms its own: the design data, keyed by catalogue position.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

struct FormData {
    QString recordSource;     // the design-time select statement, blanks included
    float clientWidth = 0;    // client area, twips
    float clientHeight = 0;
    QStringList fieldColumns; // txtFields(i) is bound to fieldColumns[i]; 0 is always 编号
    QVector<float> fieldTops; // top of txtFields(i) and lblLabels(i), twips
    float gridLeft = 0;
    float gridTop = 0;
    float gridWidth = 0;
    float gridHeight = 0;
    QString deletePrompt;     // followed by the name and "的信息?"
    bool hasMoveComplete = true;
};

// Design values every form shares, twips.
inline constexpr float kTextLeft = 2040;
inline constexpr float kTextWidth = 3375;
inline constexpr float kTextHeight = 285;
inline constexpr float kLabelLeft = 120;
inline constexpr float kLabelWidth = 1815;
inline constexpr float kLabelHeight = 255;
inline constexpr float kButtonStripHeight = 300;
inline constexpr float kDataControlHeight = 330;
inline constexpr float kButtonWidth = 1095;
inline constexpr float kButtonHeight = 300;

// The form data of the category at catalogue position 0..9.
const FormData& RecordFormData(int categoryPosition);
