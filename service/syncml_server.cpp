/*
 * Serves each POST of the synchronisation URL as one SyncML client message. handle decodes the
 * message within size limits and checks its header. It finds the session by the sid query token,
 * or by the digest of a repeated first message, and replays the cached answer when the client
 * repeats itself. Otherwise the reply is built in order: start_reply writes the header and creates
 * the body, authenticate adds the header status, and then the commands run or are refused.
 * sessions_ owns every session, by_first_message_ maps digests to tokens, and two failure tables
 * throttle wrong logins by account and by address.
 */
#include "syncml_server.h"

#include <functional>

#include "service_crypto.h"
#include "syncml_server_message.h"
#include "service_log.h"

namespace qm::service {
namespace {

// Lengths of the header fields every answer echoes.
constexpr size_t kMaxDeviceId = 256;
constexpr size_t kMaxSessionId = 64;
constexpr size_t kMaxMsgId = 16;

}  // namespace

// Example: "./Contacts/?x" loses its query to become "./Contacts/", then its trailing slashes to
// become "./Contacts", then everything up to the last slash to become "Contacts". Only ASCII
// capitals are lowered, giving "contacts".
std::string database_name_of(std::string_view loc_uri) {
  std::string_view name = loc_uri;
  if (size_t q = name.find('?'); q != std::string_view::npos) name = name.substr(0, q);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

SyncmlServer::SyncmlServer(Store& store, AuthPolicy policy, SyncmlLimits limits, FaultPlan& faults)
    : store_(store), auth_(store, policy), limits_(limits), faults_(faults) {}

SyncmlServer::~SyncmlServer() = default;

// Expired sessions are only collected in the loop and ended afterwards, because end_session erases
// from sessions_ and erasing while iterating would invalidate the loop's iterator.
void SyncmlServer::expire_sessions() {
  auto now = SyncSession::Clock::now();
  std::vector<SyncSession*> expired;
  for (auto& [token, session] : sessions_) {
    SyncSession& s = *session;
    auto timeout = s.authenticated ? limits_.session_timeout : limits_.unauthenticated_timeout;
    if (now - s.last_activity <= timeout) continue;
    // Only logged-in sessions cut off before their end are reported. Quiet unauthenticated ones
    // and finished ones go silently.
    if (s.phase != SessionPhase::kDone && s.authenticated) {
      log_line(LogLevel::kInfo, "session " + s.token + " of device " + s.device_id +
                                    " timed out before its end; nothing of it was stored");
    }
    expired.push_back(&s);
  }
  for (SyncSession* s : expired) end_session(*s);
}

// Logged-in sessions are never counted or evicted here. Once max_unauthenticated sessions without
// a login exist, the one with the oldest last_activity is ended before the new one is made. The
// token is 12 random bytes in hex, which is 24 characters.
SyncSession& SyncmlServer::new_session() {
  size_t unauthenticated = 0;
  SyncSession* quietest = nullptr;
  for (auto& [token, s] : sessions_) {
    if (s->authenticated) continue;
    ++unauthenticated;
    if (!quietest || s->last_activity < quietest->last_activity) quietest = s.get();
  }
  if (quietest && unauthenticated >= limits_.max_unauthenticated) {
    log_line(LogLevel::kDebug, "too many sessions without a login; dropping the quietest, " + quietest->token);
    end_session(*quietest);
  }
  auto s = std::make_unique<SyncSession>();
  s->token = hex(random_bytes(12));
  s->started_at = unix_now();
  SyncSession& ref = *s;
  // The returned reference stays valid after the map rehashes, because the unique_ptr keeps the
  // session at a fixed address.
  sessions_[ref.token] = std::move(s);
  return ref;
}

// The digest entry is erased only while it still names this session's token. A later session with
// the same first message may have taken the key over.
void SyncmlServer::end_session(SyncSession& session) {
  if (!session.first_message_digest.empty()) {
    auto first = by_first_message_.find(session.first_message_digest);
    if (first != by_first_message_.end() && first->second == session.token) by_first_message_.erase(first);
  }
  // The token is copied first because erasing destroys the session, and its own token would
  // otherwise be the key being erased.
  std::string token = session.token;  // the session goes with the erase
  sessions_.erase(token);
}

bool SyncmlServer::login_blocked(const std::string& account, const std::string& address) const {
  auto now = SyncSession::Clock::now();
  auto a = failures_by_account_.find(account);
  // An empty account name never blocks. The address is checked on its own, so either table can
  // block the login.
  if (!account.empty() && a != failures_by_account_.end() && now < a->second.blocked_until) return true;
  auto p = failures_by_address_.find(address);
  return p != failures_by_address_.end() && now < p->second.blocked_until;
}

void SyncmlServer::count_login(const std::string& account, const std::string& address, bool accepted) {
  auto now = SyncSession::Clock::now();
  // A success erases the key's entry. The first `free` failures only count. Example with free = 5
  // and login_backoff = 1s: the 6th failure blocks for 1s, the 7th for 2s, the 8th for 4s, up to
  // max_login_backoff.
  auto count = [&](std::unordered_map<std::string, LoginFailures>& table, const std::string& key, int free) {
    if (key.empty()) return;
    if (accepted) {
      table.erase(key);
      return;
    }
    // The table never grows without bound: when full, only the failures
    // that still block something are kept.
    constexpr size_t kMaxEntries = 10000;
    // When a new key meets a full table, expired entries are purged. If it is still full, this
    // failure is not recorded at all.
    if (table.size() >= kMaxEntries && !table.count(key)) {
      std::erase_if(table, [&](const auto& entry) { return entry.second.blocked_until <= now; });
      if (table.size() >= kMaxEntries) return;
    }
    LoginFailures& f = table[key];
    if (++f.count <= free) return;
    // The shift is capped at 20 so that 1 << doublings stays small before the result is clamped to
    // max_login_backoff.
    int doublings = std::min(f.count - free - 1, 20);
    auto wait = std::min(limits_.login_backoff * (int64_t{1} << doublings), limits_.max_login_backoff);
    f.blocked_until = now + wait;
  };
  count(failures_by_account_, account, limits_.account_failures_free);
  count(failures_by_address_, address, limits_.address_failures_free);
}

HttpReply SyncmlServer::handle(const HttpRequest& request, std::string_view base_url, std::string_view peer_address) {
  HttpReply out;
  if (request.method != "POST") {
    out.response = text_response(405, "the synchronisation URL takes SyncML messages by POST");
    out.response.set("Allow", "POST");
    return out;
  }
  std::optional<WireFormat> format = wire_format_of(request.header("Content-Type"));
  if (!format) {
    out.response = text_response(415, "SyncML messages are application/vnd.syncml+wbxml or application/vnd.syncml+xml");
    return out;
  }
  Element root;
  std::string error;
  // No content of a message is longer than the largest message, and string
  // tables may repeat little: twice the largest message in all.
  DecodeLimits decode_limits;
  // With the default max_message of 1 MiB: max_text is 1048576, max_total is 2097152 and
  // max_elements is 131072 + 1024 = 132096.
  decode_limits.max_text = limits_.max_message;
  decode_limits.max_total = 2 * static_cast<size_t>(limits_.max_message);
  decode_limits.max_elements = limits_.max_message / 8 + 1024;
  bool too_large = false;
  // An empty body skips decoding and leaves error empty, which the 400 answer reports as "empty
  // body". too_large is tested before decoded, so an over-limit message answers 413 rather than
  // 400.
  bool decoded = !request.body.empty() && decode_message(request.body, *format, root, error, decode_limits, too_large);
  if (too_large) {
    log_line(LogLevel::kInfo, "refused a message that decodes to more than the limits");
    out.response = text_response(413, "the message decodes to more than the service takes");
    return out;
  }
  if (!decoded) {
    log_line(LogLevel::kInfo, "refused a message that is not SyncML: " + (error.empty() ? "empty body" : error));
    out.response = text_response(400, "not a SyncML message: " + (error.empty() ? "empty body" : error));
    return out;
  }
  const Element* header = root.find(tags::kSyncHdr);
  const Element* body = root.find(tags::kSyncBody);
  // The device is identified by SyncHdr/Source/LocURI. Without it or a MsgID, no session can be
  // matched.
  std::string device = header ? std::string(header->text_at({tags::kSource, tags::kLocURI})) : std::string();
  std::string msg_id = header ? std::string(header->text_at({tags::kMsgID})) : std::string();
  if (!header || !body || device.empty() || msg_id.empty()) {
    out.response = text_response(400, "a SyncML message needs a SyncHdr with MsgID and Source, and a SyncBody");
    return out;
  }
  std::string client_session = std::string(header->text_at({tags::kSessionID}));
  // Everything the answer echoes is short.
  if (device.size() > kMaxDeviceId || client_session.size() > kMaxSessionId || msg_id.size() > kMaxMsgId) {
    log_line(LogLevel::kInfo, "refused a message with an over-long device id, session id or message id");
    out.response = text_response(400, "the device id, session id or message id is too long");
    return out;
  }
  std::string token;
  query_parameter(request.query, "sid", token);
  // The digest of the raw body serves two purposes: it detects a repeated message and it finds a
  // session from its first message.
  std::string request_digest = md5_raw(request.body);

  // A session is found by the id the server gave it and by nothing the
  // client could guess; the one exception is the exact first message of a
  // session sent again by a client that missed its answer.
  SyncSession* session = nullptr;
  bool unknown_token = false;
  // A sid that names no session is not refused. A new session is started further down and the
  // event is logged.
  if (!token.empty()) {
    auto it = sessions_.find(token);
    if (it != sessions_.end()) session = it->second.get();
    else unknown_token = true;
  } else if (msg_id == "1") {
    auto first = by_first_message_.find(request_digest);
    if (first != by_first_message_.end()) {
      auto it = sessions_.find(first->second);
      if (it != sessions_.end() && it->second->messages_received == 1) session = it->second.get();
    }
  }
  if (session && session->device_id != device) {
    log_line(LogLevel::kInfo, "session " + session->token + ": refused a message of another device");
    out.response = text_response(403, "this session belongs to another device");
    return out;
  }
  // An empty claim is accepted. Only credentials that name a different account number are refused.
  if (session && session->authenticated) {
    std::string claimed = Authenticator::claimed_user(header->find(tags::kCred),
                                                      header->text_at({tags::kSource, tags::kLocName}));
    if (!claimed.empty() && claimed != session->account->number) {
      log_line(LogLevel::kInfo, "session " + session->token + ": refused credentials of another account");
      out.response = text_response(403, "this session belongs to another account");
      return out;
    }
  }
  // A first message equal to the last one of a finished session starts a
  // new run; any other repeat is a client that missed our answer.
  bool new_run = msg_id == "1" && session && session->phase == SessionPhase::kDone;
  // The cached bytes are resent without running the commands again. last_reply_valid is set only
  // for authenticated sessions, so an unauthenticated repeat is processed anew.
  if (session && !new_run && session->last_reply_valid && session->last_client_msg_id == msg_id &&
      session->last_request_digest == request_digest) {
    // The client did not get our answer and sends its message again.
    log_line(LogLevel::kDebug, "session " + session->token + ": message " + msg_id + " again, same answer");
    session->last_activity = SyncSession::Clock::now();
    out.response.set("Content-Type", std::string(message_content_type(session->format)));
    out.response.body = session->last_reply;
    return out;
  }
  // MsgID "1" on a session that has already received messages ends it. A fresh session starts
  // below with a new token.
  if (session && msg_id == "1" && session->messages_received > 0) {
    // A new run of a device that reuses its session address.
    end_session(*session);
    session = nullptr;
  }
  if (!session) {
    session = &new_session();
    session->device_id = device;
    session->client_session_id = client_session;
    // Only first messages are registered by digest, since only they can be looked up without a
    // sid.
    if (msg_id == "1") {
      session->first_message_digest = request_digest;
      by_first_message_[request_digest] = session->token;
    }
    if (unknown_token) log_line(LogLevel::kInfo, "unknown session id; starting a new session");
  }
  SyncSession& s = *session;
  // The count is stored only after the scripted faults below, so a message answered by one of them
  // does not advance it.
  uint32_t number = s.messages_received + 1;

  if (faults_.take(FaultAction::kDrop, number)) {
    log_line(LogLevel::kInfo, "fault: dropping the connection at message " + std::to_string(number));
    out.drop = true;
    return out;
  }
  if (auto rule = faults_.take(FaultAction::kHttpStatus, number)) {
    log_line(LogLevel::kInfo, "fault: HTTP " + std::to_string(rule->value) + " at message " + std::to_string(number));
    out.response = text_response(static_cast<int>(rule->value), "scripted fault");
    return out;
  }
  if (faults_.take(FaultAction::kGarbage, number)) {
    log_line(LogLevel::kInfo, "fault: a body that is not SyncML at message " + std::to_string(number));
    out.response = text_response(200, "This is not a SyncML message.");
    return out;
  }

  s.messages_received = number;
  s.last_activity = SyncSession::Clock::now();
  s.format = *format;
  if (std::string_view v = header->text_at({tags::kVerDTD}); !v.empty()) s.version = std::string(v);

  // start_reply must come first because it sets m.body, which authenticate and the command
  // handlers write into. finish_message runs only when fit_replies leaves no answer waiting.
  Message m(s);
  m.number = number;
  m.peer_address = std::string(peer_address);
  m.client_msg_id = msg_id;
  start_reply(m, *header, base_url);
  if (authenticate(m, *header)) {
    run_commands(m, *body);
    if (fit_replies(m)) finish_message(m);
  } else {
    refuse_commands(m, *body, m.refuse_code);
  }
  // A failed commit or a busy store ends the session, so nothing of it remains. The client gets
  // 503 with Retry-After when the store is busy, and 500 otherwise.
  if (m.commit_failed || m.store_busy) {
    bool busy = m.store_busy || store_.busy();
    log_line(LogLevel::kInfo, "session " + s.token + ": the store refused the session's changes: " + store_.last_error());
    end_session(s);
    if (busy) {
      // Another process (an administration command) holds the store: the
      // client may run again shortly; nothing of this session was stored.
      out.response = text_response(503, "the store is busy; try again shortly");
      out.response.set("Retry-After", "5");
    } else {
      out.response = text_response(500, "the session's changes could not be stored");
    }
    return out;
  }

  // Rewrites the code of the header status, the Status with CmdRef 0. When NoResp suppressed that
  // status, nothing is changed.
  if (auto rule = faults_.take(FaultAction::kHeaderStatus, number)) {
    for (Element& e : m.body->children) {
      if (e.tag == tags::kStatus && e.text_at({tags::kCmdRef}) == "0") {
        if (Element* data = e.find(tags::kData)) data->text = std::to_string(rule->value);
        break;
      }
    }
  }
  if (faults_.take(FaultAction::kNoResp, number)) {
    // hdr is present because start_reply added it. Inserting before Meta places NoResp right after
    // RespURI in start_reply's order.
    Element* hdr = m.reply.find(tags::kSyncHdr);
    // NoResp follows RespURI in the header.
    auto pos = hdr->children.begin();
    while (pos != hdr->children.end() && pos->tag != tags::kMeta) ++pos;
    hdr->children.insert(pos, Element(tags::kNoResp));
  }

  std::string bytes = encode_message(m.reply, s.format);
  // The MsgID and digest are kept so that the same message sent again can be recognised as a
  // repeat.
  s.last_client_msg_id = msg_id;
  s.last_request_digest = request_digest;
  // A refusal is not kept: it is cheap to make again and the session that
  // was not let in keeps nothing large.
  s.last_reply_valid = s.authenticated;
  s.last_reply = s.authenticated ? bytes : std::string();
  out.response.set("Content-Type", std::string(message_content_type(s.format)));
  out.response.body = std::move(bytes);

  if (faults_.take(FaultAction::kDropReply, number)) {
    log_line(LogLevel::kInfo, "fault: dropping the answer to message " + std::to_string(number));
    out.drop = true;
  }
  if (auto rule = faults_.take(FaultAction::kDelay, number)) out.delay = std::chrono::milliseconds(rule->value);
  // An unauthenticated session that refuse_commands marked done after three failures is dropped
  // right after its answer is built.
  if (s.phase == SessionPhase::kDone && s.auth_failures > 0 && !s.authenticated) end_session(s);
  return out;
}

void SyncmlServer::start_reply(Message& m, const Element& header, std::string_view base_url) {
  SyncSession& s = m.session;
  m.header_noresp = header.has(tags::kNoResp);
  m.client_target = std::string(header.text_at({tags::kTarget, tags::kLocURI}));
  // A missing, unparsable or zero MaxMsgSize or MaxObjSize keeps the size remembered from earlier
  // messages of the session.
  if (auto size = parse_decimal(header.text_at({tags::kMeta, tags::kMetMaxMsgSize})); size && *size > 0) {
    s.client_max_msg_size = *size;
  }
  if (auto size = parse_decimal(header.text_at({tags::kMeta, tags::kMetMaxObjSize})); size && *size > 0) {
    s.client_max_obj_size = *size;
  }
  uint32_t announced = limits_.max_message;
  if (auto rule = faults_.peek(FaultAction::kMaxMsg, m.number)) announced = std::max<uint32_t>(rule->value, 512);
  // Example: a client announcing 4000 against 1048576 gives a size_limit of 4000. A client
  // announcing 300 gives 300, which the next line raises to 512.
  m.size_limit = s.client_max_msg_size ? std::min(s.client_max_msg_size, announced) : announced;
  // Below this not even an empty Sync with its header would fit.
  m.size_limit = std::max<uint32_t>(m.size_limit, 512);

  // Message ids come from a per-session counter, so a repeat served from the cache does not
  // consume one.
  m.msg_id = s.next_msg_id++;
  Element& hdr = m.reply.add(tags::kSyncHdr);
  hdr.add(tags::kVerDTD, s.version);
  hdr.add(tags::kVerProto, "SyncML/" + s.version);
  hdr.add(tags::kSessionID, s.client_session_id);
  hdr.add(tags::kMsgID, std::to_string(m.msg_id));
  hdr.add(loc_element(tags::kTarget, s.device_id));
  hdr.add(loc_element(tags::kSource, m.client_target.empty() ? std::string(base_url) + "/sync" : m.client_target));
  // RespURI carries the session token, so the client's next POST finds this session by its sid.
  hdr.add(tags::kRespURI, std::string(base_url) + "/sync?sid=" + s.token);
  Element& meta = hdr.add(tags::kMeta);
  meta.add(tags::kMetMaxMsgSize, std::to_string(announced));
  meta.add(tags::kMetMaxObjSize, std::to_string(limits_.max_object));
  // m.body points into m.reply's children, so nothing else may be appended to m.reply afterwards.
  m.body = &m.reply.add(tags::kSyncBody);
}

bool SyncmlServer::authenticate(Message& m, const Element& header) {
  SyncSession& s = m.session;
  std::string target_ref(header.text_at({tags::kTarget, tags::kLocURI}));
  // Builds the Status for the header (CmdRef 0, Cmd SyncHdr), optionally with a challenge element
  // placed before Data.
  auto write_status = [&](int code, std::optional<Element> chal) {
    Element st(tags::kStatus);
    st.add(tags::kCmdID, next_cmd_id(m));
    st.add(tags::kMsgRef, m.client_msg_id);
    st.add(tags::kCmdRef, "0");
    st.add(tags::kCmd, "SyncHdr");
    st.add(tags::kTargetRef, target_ref);
    st.add(tags::kSourceRef, s.device_id);
    if (chal) st.add(std::move(*chal));
    st.add(tags::kData, std::to_string(code));
    // Under NoResp a header status goes out only to refuse the credentials:
    // without it the client could not tell that it was not let in.
    if (m.header_noresp && (code == 200 || code == 212)) return;
    m.body->add(std::move(st));
  };
  if (s.authenticated) {
    // An account disabled while its session runs is not served further.
    std::optional<Account> now = store_.find_account(s.account->number);
    // Setting auth_failures to 3 makes refuse_commands mark the session done, and handle then ends
    // it after this answer.
    if (!now || !now->enabled) {
      write_status(402, std::nullopt);
      log_line(LogLevel::kInfo, "session " + s.token + ": the account was disabled; the session ends unstored");
      m.refuse_code = 402;
      s.authenticated = false;
      s.auth_failures = 3;
      return false;
    }
    write_status(200, std::nullopt);
    return true;
  }
  std::string loc_name(header.text_at({tags::kSource, tags::kLocName}));
  const Element* cred = header.find(tags::kCred);
  std::string claimed = Authenticator::claimed_user(cred, loc_name);
  AuthResult r;
  // Throttling applies only when credentials were sent and login_backoff is positive. A blocked
  // login answers 503 without the credentials being checked.
  if (cred && limits_.login_backoff.count() > 0 && login_blocked(claimed, m.peer_address)) {
    // Too many wrong logins lately: this one is not even checked.
    r.status = 503;
    r.challenge = AuthScheme::kNone;
    log_line(LogLevel::kInfo, "session " + s.token + ": login waits after repeated failures");
  } else {
    r = auth_.check(cred, loc_name, s.device_id);
    // Only an accepted (212) or rejected (401) check feeds the failure tables. Other statuses do
    // not count.
    if (cred && (r.status == 401 || r.status == 212)) count_login(claimed, m.peer_address, r.status == 212);
  }
  // A session already bound to an account cannot switch to another account. The login is treated
  // as wrong instead.
  if (r.status == 212 && s.account && s.account->id != r.account->id) r.status = 401;
  if (r.status == 212 && r.account) {
    size_t logged_in = 0;
    for (const auto& [token, other] : sessions_) logged_in += other->authenticated ? 1 : 0;
    // This session is not counted yet because it is not authenticated, so the login is refused
    // once max_sessions others are logged in.
    if (logged_in >= limits_.max_sessions) {
      log_line(LogLevel::kInfo, "session " + s.token + ": too many sessions; the login is asked to come back later");
      r.status = 503;
      r.challenge = AuthScheme::kNone;
    }
  }
  if (r.status == 212) {
    s.authenticated = true;
    s.account = r.account;
    std::tie(s.account_items, s.account_bytes) = store_.account_usage(s.account->id);
    s.scheme = r.scheme;
    if (s.scheme == AuthScheme::kQumo) s.item_key = md5_raw(s.account->password + ":" + s.token);
    std::optional<Element> chal;
    // The next session's nonce goes with the acceptance.
    if (s.scheme == AuthScheme::kMd5 || s.scheme == AuthScheme::kQumo) {
      // Without a stored nonce the acceptance cannot be answered. store_busy makes handle end the
      // session with 503 or 500.
      std::optional<std::string> next = auth_.issue_nonce(s.account->id, s.device_id);
      if (!next) {
        m.store_busy = true;
        return false;
      }
      chal = Authenticator::challenge_element(s.scheme, *next);
    }
    write_status(212, std::move(chal));
    log_line(LogLevel::kInfo, "session " + s.token + ": account " + s.account->number + ", device " + s.device_id +
                                  ", " + std::string(auth_type_text(s.scheme)));
    return true;
  }
  ++s.auth_failures;
  std::optional<Element> chal;
  // A 402 or 503 carries no challenge. A Basic challenge gets an empty nonce, and the other
  // schemes need one from the authenticator.
  if (r.status != 402 && r.status != 503) {
    std::optional<std::string> nonce =
        r.challenge == AuthScheme::kBasic ? std::string() : auth_.challenge_nonce(loc_name, s.device_id);
    if (!nonce) {
      m.store_busy = true;
      return false;
    }
    chal = Authenticator::challenge_element(r.challenge, *nonce);
  }
  write_status(r.status, std::move(chal));
  log_line(LogLevel::kInfo, "session " + s.token + " of device " + s.device_id + ": credentials answered " +
                                std::to_string(r.status));
  // The other commands wait until the credentials are accepted.
  m.refuse_code = r.status == 402 || r.status == 503 ? r.status : 407;
  return false;
}

void SyncmlServer::refuse_commands(Message& m, const Element& body, int code) {
  // A session that is not let in keeps nothing for later: refusals that do
  // not fit into the client's message size are left out (the client sends
  // its commands again once logged in).
  size_t used = reply_size(m) + 64;
  // The client's own Status and Final elements are not answered. An add_status call that appends
  // nothing is skipped without being counted.
  for (const Element& command : body.children) {
    if (command.tag == tags::kStatus || command.tag == tags::kFinal) continue;
    size_t before = m.body->children.size();
    add_status(m, command, code);
    if (m.body->children.size() == before) continue;
    used += encoded_size(m.body->children.back(), m.session.format) + 8;
    // used starts at the reply size plus 64 and adds 8 per status. The status that crosses
    // size_limit is removed and the loop stops, so later commands go unanswered.
    if (used > m.size_limit) {
      m.body->children.pop_back();
      break;
    }
  }
  m.body->add(tags::kFinal);
  // After three refusals in one session the client is not heard any more.
  if (m.session.auth_failures >= 3) m.session.phase = SessionPhase::kDone;
}

// Command ids restart at 1 for every message, because next_cmd lives in Message.
std::string SyncmlServer::next_cmd_id(Message& m) { return std::to_string(m.next_cmd++); }

}  // namespace qm::service
