// The exception that ends a data exchange that failed (CDataExchange::Fail). The failure has
// been reported to the user already (one box); whoever started the exchange (UpdateData) catches
// it and answers FALSE, nothing more is shown.
#pragma once

#include <exception>

class CUserException : public std::exception {
public:
    const char* what() const noexcept override { return "data exchange failed"; }
};
