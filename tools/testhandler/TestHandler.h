// The test message handler (module lxtesthandler.so): a handler that does what its init
// string tells it, so that tests can take every road of a failing handler with one module.
//
// Classes:
//   CLSID_TestHandler, ProgID "Lexvan.TestHandler": the configurable handler below.
//   CLSID_TestHandlerThrowingFactory: its creation throws std::runtime_error.
//   Any other CLSID registered for the module: CLASS_E_CLASSNOTAVAILABLE.
//
// Init string: directives NAME=VALUE separated by ';' (unknown ones make OnInitialize
// return E_INVALIDARG):
//   log=PATH          append one line per call to the file PATH (absolute):
//                       OnInitialize<TAB>name<TAB>init string<TAB>result
//                       OnReceive<TAB>offered<TAB>accepted<TAB>result<TAB>first message<TAB>last message
//                       Release
//                     (result 0xHHHHHHHH or "throw"; texts escaped as in the sample handler)
//   init=R,R,...      what OnInitialize returns: the first R for the first object of that
//                     handler name in the process, the next for the next, the last one
//                     repeating (default S_OK)
//   receive=S,S,...   what the object's successive OnReceive calls do, the last step
//                     repeating (default S_OK); a step is R, or R:N to set the accepted
//                     count to N (any number up to 65535, more than offered included)
//   release=throw     the last Release frees the object, then throws std::runtime_error
// R is S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_NOTIMPL, E_OUTOFMEMORY, 0xHHHHHHHH, or throw
// (the call throws std::runtime_error).
#pragma once

#include "platform/base/WinTypes.h"

// {92F00DD1-8E14-4337-AEBC-B084794E1BA7}
inline constexpr CLSID CLSID_TestHandler = {0x92F00DD1, 0x8E14, 0x4337,
                                            {0xAE, 0xBC, 0xB0, 0x84, 0x79, 0x4E, 0x1B, 0xA7}};
inline constexpr char16_t PROGID_TestHandler[] = u"Lexvan.TestHandler";
// {147A6EF1-5604-4D72-B79E-C1D085DE1BCD}
inline constexpr CLSID CLSID_TestHandlerThrowingFactory = {0x147A6EF1, 0x5604, 0x4D72,
                                                           {0xB7, 0x9E, 0xC1, 0xD0, 0x85, 0xDE, 0x1B, 0xCD}};
