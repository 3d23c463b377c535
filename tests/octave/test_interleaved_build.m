% The MEX files built for the interleaved complex API (build_mex with
% '-R2018a', as MATLAB's mex -R2018a builds them) give the bits of the
% default build, which uses the separate complex API, and the same faults.

%!function bits = as_bits(values)
%!  bits = typecast(double(values(:)), "uint64");
%!endfunction

%!function [outputs, id] = call_each(handles)
%!  % The outputs of a table of calls, and the identifier of a fault each.
%!  global qualms repo meth_search miss_data memb_shape valida_dat
%!  [qualms, repo, meth_search, miss_data, memb_shape, valida_dat] = deal(1, 0, 1, -1, 0, 1);
%!  class = mod(floor((1:60)' * [1 3 7] / 5), 4) + 1;
%!  class(9, 2) = -1;
%!  membership = 0.5 + mod((1:60)' * [2 5 11], 7) / 14;
%!  side = mod((1:60)' * [1 2 3], 3) - 1;
%!  outputs = {};
%!  [mask, entropy, reduction, quality, masks] = handles.mexquendel(class, membership, [-1 -1 -1; -1 -1 1], 0);
%!  outputs(end + 1:end + 5) = {mask, entropy, reduction, quality, masks};
%!  [c, m, s] = handles.brastow(class, membership, side, [-1 0 -2; 0 -3 1]);
%!  outputs(end + 1:end + 3) = {c, m, s};
%!  memb_shape = 1;
%!  outputs{end + 1} = handles.regenerate(class(:, 1), membership(:, 1), side(:, 1), 1:4, [0 1 2 3; 1 2 3 4]);
%!  % plug-in, outputs, inputs
%!  bad = {"regenerate", 1, {class(:, 1) + 1i, membership(:, 1), side(:, 1), 1:4, [0 1 2 3; 1 2 3 4]}
%!         "brastow", 3, {class, membership, side, single([-1 0 -2; 0 -3 1])}
%!         "mexquendel", 5, {class, membership, [-1 1 0], 1}};
%!  id = cell(1, rows(bad));
%!  for i = 1:rows(bad)
%!    [name, count, inputs] = bad{i, :};
%!    results = cell(1, count);
%!    try
%!      [results{:}] = handles.(name)(inputs{:});
%!    catch err
%!      id{i} = err.identifier;
%!    end_try_catch
%!  endfor
%!endfunction

%!test
%! out = fullfile(pwd, "interleaved");
%! % mex -R2018a leaves a source file of its own in the temporary folder for
%! % each MEX file: this test's folder, removed after it, takes them.
%! tmp = getenv("TMPDIR");
%! setenv("TMPDIR", pwd);
%! unwind_protect
%!   evalc("build_mex(out, [], '-R2018a')");
%! unwind_protect_cleanup
%!   if (isempty(tmp))
%!     unsetenv("TMPDIR");
%!   else
%!     setenv("TMPDIR", tmp);
%!   endif
%! end_unwind_protect
%! names = {"mexquendel", "brastow", "regenerate"};
%! for name = names
%!   default.(name{1}) = str2func(name{1});
%! endfor
%! [expected, expected_ids] = call_each(default);
%! % The same names, from the interleaved build's folder.
%! addpath(out);
%! unwind_protect
%!   clear mexquendel brastow regenerate
%!   for name = names
%!     assert(which(name{1}), fullfile(out, [name{1} "." mexext()]));
%!     interleaved.(name{1}) = str2func(name{1});
%!   endfor
%!   [observed, observed_ids] = call_each(interleaved);
%! unwind_protect_cleanup
%!   rmpath(out);
%!   clear mexquendel brastow regenerate
%!   clear -global
%! end_unwind_protect
%! assert(numel(observed), numel(expected));
%! for i = 1:numel(expected)
%!   assert(size(observed{i}), size(expected{i}));
%!   assert(isequal(as_bits(observed{i}), as_bits(expected{i})), "output %d differs", i);
%! endfor
%! assert(observed_ids, expected_ids);
%! assert(expected_ids, {"regenerate:classNotRealDouble", "brastow:maskNotRealDouble", "mexquendel:noLevelToSearch"});
