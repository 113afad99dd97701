// How the program's allocator, jemalloc, gives memory back. A thread of its own returns the pages that have lain free
// for about a second, so the memory that clients of the hub's broker leave behind goes back without any of our threads
// walking the heap, however many clients left and whenever they did.

// Read by jemalloc before the first allocation.
extern "C" const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
