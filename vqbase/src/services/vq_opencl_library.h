// The OpenCL ICD loader, opened by name when devices are first enumerated, so
// that a program which never renders does not load it.
#pragma once
#include <CL/cl.h>

struct vq_opencl_library {
  decltype(&clGetPlatformIDs) get_platform_ids = nullptr;
  decltype(&clGetDeviceIDs) get_device_ids = nullptr;
  decltype(&clGetDeviceInfo) get_device_info = nullptr;
  decltype(&clCreateContext) create_context = nullptr;
  decltype(&clReleaseContext) release_context = nullptr;
};

// The loader's entry points (opened once, kept), or null without a loader.
const vq_opencl_library* vq_opencl();
