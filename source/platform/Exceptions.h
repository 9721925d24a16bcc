/*
 * Lets callers catch a failure narrowly or broadly: reading, writing, opening and creating errors
 * all derive from EStreamError, and every type here is an Exception and so a std::runtime_error.
 */
#pragma once
// Error types of the platform layer. Messages are UTF-8.
#include <QString>
#include <stdexcept>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()) {}
    // Reverses toStdString(), which stores UTF-8, so non-ASCII text survives.
    QString Message() const { return QString::fromUtf8(what()); }
};

class EStreamError : public Exception { using Exception::Exception; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EListError : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
