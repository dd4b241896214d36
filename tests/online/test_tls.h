// TLS for the tests, all on loopback: a certificate authority made by the test (OpenSSL), the
// server certificates it signs, and a TLS endpoint that answers one canned HTTP reply and
// counts what reached it after each handshake, so that a test can show that a client sent
// nothing to a server it did not trust.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// A server's key and certificate.
struct Identity {
  Key key;
  Certificate certificate;
  std::string certificate_pem() const;
  std::string key_pem() const;
};

class TestAuthority {
 public:
  explicit TestAuthority(const std::string& name = "Ironcog Test CA");
  // A server certificate naming these DNS names and IPv4 addresses, valid from
  // `from_days` to `to_days` around now (negative: in the past).
  Identity issue(const std::vector<std::string>& dns_names, const std::vector<std::string>& addresses,
                 int from_days = -1, int to_days = 30) const;
  // The authority's certificate as PEM, in a file the test may hand to a client.
  std::filesystem::path certificate_file(const std::filesystem::path& folder) const;

 private:
  Key key_;
  Certificate certificate_;
};

// Serves TLS on 127.0.0.1 (a free port) with `identity`, one connection at a time: after the
// handshake it reads a request's head and body and answers `status` with `body`.
class TlsEndpoint {
 public:
  TlsEndpoint(const Identity& identity, int status, std::string body);
  ~TlsEndpoint();
  TlsEndpoint(const TlsEndpoint&) = delete;
  TlsEndpoint& operator=(const TlsEndpoint&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_; }
  // Bytes of application data that came after handshakes (a request, or part of one).
  std::size_t bytes_received() const { return bytes_received_; }
  std::string last_request() const;

 private:
  void serve();
  void answer(int fd);

  struct Context;
  std::unique_ptr<Context> context_;
  int listen_fd_ = -1;
  int port_ = 0;
  int status_;
  std::string body_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<std::size_t> bytes_received_{0};
  mutable std::mutex mutex_;
  std::string last_request_;
  std::thread thread_;
};

}  // namespace testing_support
