/* Calls the core's exports from a C translation unit, through the shared
 * library, so that the public header stays valid C and the library's
 * exports link from C. Prints each failed check and exits non-zero. */

#include <stdio.h>
#include <string.h>

#include "tidewell_core.h"

/* Counts failed CHECKs instead of stopping at the first one, so every check still runs and main's
   exit status is decided only at the end. */
static int failures = 0;

/* The do/while(0) wrapper makes the macro a single statement, so it works after an unbraced if;
   #cond prints the failed expression as written. */
#define CHECK(cond)                                             \
  do {                                                          \
    if (!(cond)) {                                              \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                               \
    }                                                           \
  } while (0)

/* Every field is zeroed, so code starts at 0 and error_buf is empty; a call's status can only be
   read afterwards if it was clean before the call. */
static TidewellCoreCallStatus fresh(void) {
  TidewellCoreCallStatus status;
  memset(&status, 0, sizeof status);
  return status;
}

/* Copies the caller's bytes into a buffer made by the library, which is the form the exports take
   arguments in; buffers passed straight into exports in main are never freed here. */
static TidewellCoreBuffer bytes(const uint8_t* data, int32_t len) {
  TidewellCoreCallStatus status = fresh();
  TidewellCoreBytes in = {len, data};
  TidewellCoreBuffer buffer = tidewell_core_buffer_from_bytes(in, &status);
  CHECK(status.code == 0);
  return buffer;
}

/* Compares without the terminating NUL, so a buffer holding the three bytes of "abc" matches
   "abc". The buffer is freed whether it matches or not, so the caller must not use it afterwards. */
static int text_is(TidewellCoreBuffer buffer, const char* text) {
  int same = buffer.len == strlen(text) && memcmp(buffer.data, text, buffer.len) == 0;
  TidewellCoreCallStatus status = fresh();
  tidewell_core_buffer_free(buffer, &status);
  CHECK(status.code == 0);
  return same;
}

/* Set by the vtable callbacks, so main can check after the export returns which handle and bytes
   reached the table. */
static uint64_t freed_handle = 0;
static uint64_t event_handle = 0;
static uint8_t event_bytes[8];
static uint64_t event_len = 0;

/* free only records its handle and clone hands back the same number, so handles here are plain
   numbers with no count kept. */
static void table_free(uint64_t handle) { freed_handle = handle; }
static uint64_t table_clone(uint64_t handle) { return handle; }
/* Copies at most the eight bytes event_bytes holds, although event_len still records the full
   length. The event buffer is freed with a local status, so the status argument is left untouched. */
static void table_on_event(uint64_t handle, TidewellCoreBuffer event, void* return_slot,
                           TidewellCoreCallStatus* status) {
  TidewellCoreCallStatus own = fresh();
  (void)return_slot;
  (void)status;
  event_handle = handle;
  event_len = event.len;
  if (event.len <= sizeof event_bytes) memcpy(event_bytes, event.data, event.len);
  tidewell_core_buffer_free(event, &own);
}

/* The initializer order must follow the vtable's fields: free, clone, on_event. */
static const TidewellCoreVncDelegateVTable table = {table_free, table_clone, table_on_event};

int main(void) {
  static const uint8_t bell[] = {0, 0, 0, 6};
  static const uint8_t bad_option[] = {2};
  TidewellCoreCallStatus status = fresh();

  /* Compares the library's value with both the header macro and a literal, so a header and library
     built apart, or a changed contract, fails here. */
  CHECK(tidewell_core_contract_version() == TIDEWELL_CORE_CONTRACT_VERSION);
  CHECK(tidewell_core_contract_version() == 32u);
  CHECK(tidewell_core_checksum_constructor_core_new() == 59008);
  CHECK(tidewell_core_checksum_method_core_connect() == 25049);
  CHECK(tidewell_core_checksum_method_vncsession_stats() == 970);

  /* Buffers */
  {
    TidewellCoreBuffer copy = bytes(bell, 4);
    CHECK(copy.capacity == 4 && copy.len == 4 && copy.data[3] == 6);
    tidewell_core_buffer_free(copy, &status);
    CHECK(status.code == 0);
  }

  /* An unreadable constructor argument comes back as code 2 with its text. */
  {
    /* The one byte in bad_option is rejected by the Option reader for helper_path. The result is
       handle 0, meaning no object, and code 2, with the message in error_buf; text_is frees that
       buffer. */
    uint64_t core = tidewell_core_fn_constructor_core_new(
        bytes((const uint8_t*)"/tmp", 4), bytes(NULL, 0), bytes(bad_option, 1), &status);
    CHECK(core == 0);
    CHECK(status.code == 2);
    CHECK(text_is(status.error_buf,
                  "Failed to convert arg 'helper_path':\nunexpected tag byte for Option"));
  }

  /* The event export calls the registered table, then frees the handle. */
  tidewell_core_fn_init_callback_vtable_vncdelegate(&table);
  /* Resets the status, since the constructor call left code 2 in it. */
  status = fresh();
  tidewell_core_fn_method_vncdelegate_on_event(7, bytes(bell, 4), &status);
  CHECK(status.code == 0);
  CHECK(event_handle == 7);
  CHECK(event_len == 4 && memcmp(event_bytes, bell, 4) == 0);
  CHECK(freed_handle == 7);

  if (failures == 0) printf("c_api: all checks passed\n");
  /* Any failed CHECK gives exit status 1, which is how a build step running this program sees the
     failure. */
  return failures == 0 ? 0 : 1;
}
