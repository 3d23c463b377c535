function __check_error__(call, id, pattern)
% __CHECK_ERROR__  Check the error with which a call ends.
% __check_error__(CALL, ID, PATTERN) calls the function handle CALL and
% checks that it ends with the identifier ID and a message that holds
% PATTERN; a CALL that ends without an error is an error. The test blocks of
% the split search's files check their faults with it; it is no part of the
% toolbox's interface.
  try
    call();
  catch err
    assert(err.identifier, id);
    assert(! isempty(strfind(err.message, pattern)), "message: %s", err.message);
    return;
  end_try_catch
  error("no error from %s", func2str(call));
endfunction
