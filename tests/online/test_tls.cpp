/*
 * Makes certificates in memory with OpenSSL and serves TLS with them on loopback. A TestAuthority
 * signs itself once, then signs each identity it issues; its certificate goes to a client as a PEM
 * file. A TlsEndpoint binds its port in the constructor and hands the accepting to one thread,
 * which takes connections in turn until the destructor stops it. The test's thread reads the
 * results while that thread writes them, through atomics for the counts and a mutex for the last
 * request.
 */
#include "test_tls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace testing_support {

namespace {

constexpr long kDay = 24 * 60 * 60;

Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("cannot make a key");
  return key;
}

// `value` is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". Values that refer to a
// key ("hash", "keyid") are worked out from the two certificates in the context, so the subject's
// public key must be set before.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) throw std::runtime_error("bad extension " + value);
  // Adds a copy at the end (-1), so the extension made here is still ours to free.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// An unsigned certificate for `key` named `common_name`, issued by `issuer` (by itself when none).
Certificate new_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer, long from_seconds,
                            long to_seconds) {
  // Shared by all authorities in the program, so no two certificates made here have the same
  // serial number.
  static std::atomic<long> serial{1};
  Certificate certificate(X509_new());
  X509* c = certificate.get();
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
  // Both times are offsets in seconds from now; a negative one lies in the past.
  X509_gmtime_adj(X509_getm_notBefore(c), from_seconds);
  X509_gmtime_adj(X509_getm_notAfter(c), to_seconds);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  return certificate;
}

// Comes after the last change to a certificate: the signature covers names, dates and extensions,
// and a later edit would not match it.
void sign(X509* certificate, EVP_PKEY* key) {
  if (X509_sign(certificate, key, EVP_sha256()) <= 0) throw std::runtime_error("cannot sign");
}

// What `write` puts into a memory BIO, as text.
template <class Write>
std::string pem_text(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio || write(bio) != 1) throw std::runtime_error("cannot write PEM");
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so the text is copied before the BIO is freed.
  const long length = BIO_get_mem_data(bio, &data);
  std::string text(data, std::size_t(length));
  BIO_free(bio);
  return text;
}

}  // namespace

std::string Identity::certificate_pem() const {
  return pem_text([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
}

std::string Identity::key_pem() const {
  return pem_text([&](BIO* bio) {
    // No cipher and no passphrase: the key is written as unencrypted PEM.
    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

TestAuthority::TestAuthority(const std::string& name) : key_(new_key()) {
  certificate_ = new_certificate(key_.get(), name, nullptr, -kDay, 30 * kDay);
  add_extension(certificate_.get(), certificate_.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(certificate_.get(), certificate_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be there before issue() runs: the "keyid:always" of each issued certificate is taken from
  // this identifier and fails without it.
  add_extension(certificate_.get(), certificate_.get(), NID_subject_key_identifier, "hash");
  sign(certificate_.get(), key_.get());
}

// Needs at least one DNS name or address; with both lists empty, at(0) throws std::out_of_range.
Identity TestAuthority::issue(const std::vector<std::string>& dns_names, const std::vector<std::string>& addresses,
                              int from_days, int to_days) const {
  Identity out{new_key(), nullptr};
  const std::string common_name = dns_names.empty() ? addresses.at(0) : dns_names[0];
  out.certificate =
      new_certificate(out.key.get(), common_name, certificate_.get(), from_days * kDay, to_days * kDay);
  X509* c = out.certificate.get();
  std::string names;
  for (const std::string& n : dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + n;
  for (const std::string& a : addresses) names += (names.empty() ? "IP:" : ",IP:") + a;
  add_extension(c, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(c, certificate_.get(), NID_key_usage, "critical,digitalSignature");
  add_extension(c, certificate_.get(), NID_ext_key_usage, "serverAuth");
  add_extension(c, certificate_.get(), NID_subject_alt_name, names);
  add_extension(c, certificate_.get(), NID_authority_key_identifier, "keyid:always");
  sign(c, key_.get());
  return out;
}

// The file name is fixed, so a second authority writing to the same folder replaces the first
// one's file.
std::filesystem::path TestAuthority::certificate_file(const std::filesystem::path& folder) const {
  const std::filesystem::path path = folder / "test-ca.pem";
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) throw std::runtime_error("cannot write " + path.string());
  PEM_write_X509(out, certificate_.get());
  std::fclose(out);
  return path;
}

// ---- the endpoint --------------------------------------------------------------------------

struct TlsEndpoint::Context {
  SSL_CTX* ssl = nullptr;
  ~Context() { SSL_CTX_free(ssl); }
};

// Once this returns the port already listens, so a client may connect at once. Ignoring SIGPIPE
// applies to the whole process and outlasts the endpoint.
TlsEndpoint::TlsEndpoint(const Identity& identity, int status, std::string body)
    : context_(std::make_unique<Context>()), status_(status), body_(std::move(body)) {
  // A client that refuses the certificate closes while the handshake still writes.
  std::signal(SIGPIPE, SIG_IGN);
  context_->ssl = SSL_CTX_new(TLS_server_method());
  // The context takes its own references to certificate and key, so `identity` need not outlive
  // the endpoint.
  if (!context_->ssl || SSL_CTX_use_certificate(context_->ssl, identity.certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context_->ssl, identity.key.get()) != 1)
    throw std::runtime_error("cannot set up the TLS endpoint");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, which lets the system choose a free one; getsockname then reads back
  // which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 8) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on loopback");
  port_ = ntohs(address.sin_port);
  // Started last, because serve() uses the context and the listening socket at once.
  thread_ = std::thread([this] { serve(); });
}

// Waits for the thread before closing the socket it polls. An idle thread sees `stop_` within
// about 50 ms; a busy one finishes its connection first.
TlsEndpoint::~TlsEndpoint() {
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string TlsEndpoint::last_request() const {
  std::lock_guard lock(mutex_);
  return last_request_;
}

void TlsEndpoint::serve() {
  while (!stop_) {
    // The short timeout is what lets the loop look at `stop_` again when nobody connects.
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before the handshake, so a client that refuses the certificate adds a connection but
    // no received bytes.
    ++connections_;
    timeval patience{3, 0};  // a client that goes quiet ends its connection
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    answer(fd);
    ::close(fd);
  }
}

// Leaves `fd` open: SSL_set_fd does not pass on ownership, and serve() closes it.
void TlsEndpoint::answer(int fd) {
  SSL* ssl = SSL_new(context_->ssl);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string request;
    char buffer[4096];
    // The head, then as much body as it announces; a client that closes ends it.
    for (;;) {
      // Zero or less means the client closed, failed or stayed quiet past the receive timeout;
      // what came so far is kept.
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes_received_ += std::size_t(n);
      request.append(buffer, std::size_t(n));
      // Searches the whole text each time, since the blank line may be split between two reads.
      const std::size_t head_end = request.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      std::size_t body_length = 0;
      // Only a match inside the head counts, not the same words in a body. 16 is the length of
      // "Content-Length: "; without that header the body length stays 0.
      if (const std::size_t at = request.find("Content-Length: "); at != std::string::npos && at < head_end)
        body_length = std::stoul(request.substr(at + 16));
      // The 4 is the blank line itself: with head_end at 100 and a length of 5, the request is
      // complete at 109 bytes.
      if (request.size() >= head_end + 4 + body_length) break;
    }
    {
      // Stored before the reply goes out, so a client that has its answer finds its own request in
      // last_request(). A partial or empty request is stored too.
      std::lock_guard lock(mutex_);
      last_request_ = request;
    }
    // A request whose head never ended gets no reply; one whose body was cut short still does.
    if (request.find("\r\n\r\n") != std::string::npos) {
      const std::string reply = "HTTP/1.1 " + std::to_string(status_) + " OK\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" +
                                body_;
      SSL_write(ssl, reply.data(), int(reply.size()));
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

}  // namespace testing_support
