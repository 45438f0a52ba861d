// The texts the program itself shows: the fatal stop's messages and its box's caption.
#pragma once

#include <QString>

namespace kavuro::app_texts {

inline const QString kFatalStopCaption = QStringLiteral("Kavuro");
inline const QString kOutOfMemory = QStringLiteral("内存不足，Kavuro 无法继续运行。");
inline const QString kNoCodePage =
    QStringLiteral("系统的 iconv 不支持 GBK 编码（CP936），Kavuro 无法显示中文，无法运行。");
inline const QString kUnexpected = QStringLiteral("内部错误，Kavuro 无法继续运行。");

}  // namespace kavuro::app_texts
