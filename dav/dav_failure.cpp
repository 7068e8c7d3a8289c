/*
 * Sorts a caught exception into a TDAVFailure by rethrowing it and letting the first matching
 * handler set its kind, status and message; Other builds a failure the client found itself.
 */
#include "dav/dav_failure.h"

namespace qb {

TDAVFailure TDAVFailure::FromException(const std::exception_ptr& Failure) {
  TDAVFailure failure;
  // Handlers are tried top to bottom, so a more specific exception type must stay above a more
  // general one.
  try {
    std::rethrow_exception(Failure);
  } catch (const http::EIdHTTPProtocolException& e) {
    failure.FKind = TKind::fkStatus;
    failure.FStatus = e.Status();
    failure.FMessage = e.what();
  } catch (const http::EIdReadTimeout& e) {
    failure.FKind = TKind::fkConnection;
    // A read time-out is both a connection failure and flagged, so IsReadTimeOut can single it
    // out.
    failure.FReadTimeOut = true;
    failure.FMessage = e.what();
  } catch (const http::EIdException& e) {
    failure.FKind = TKind::fkConnection;
    failure.FMessage = e.what();
  } catch (const std::exception& e) {
    failure.FKind = TKind::fkOther;
    failure.FMessage = e.what();
  } catch (...) {
    failure.FKind = TKind::fkOther;
    failure.FMessage = "Unknown failure";
  }
  return failure;
}

TDAVFailure TDAVFailure::Other(std::string Message) {
  TDAVFailure failure;
  failure.FKind = TKind::fkOther;
  failure.FMessage = std::move(Message);
  return failure;
}

bool TDAVFailure::IsRefused() const {
  const int code = FStatus.Code;
  return code == 400 || code == 403 || code == 415;
}

}  // namespace qb
